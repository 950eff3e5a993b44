// The link's text and bytes: compact JSON as the peer reads it, the plain and wrapped forms,
// their size limits, and the decoding and routing of incoming batches.
#include "Envelope.h"
#include "JsonText.h"
#include "LinkCipher.h"
#include "LinkWriter.h"
#include "LocalText.h"
#include "SecureUtil.h"

#include <openssl/pem.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// RFC 4196 CBC-1 key and IV: any fixed material will do, these are well known.
const unsigned char kKey[16] = {0xed, 0x24, 0x01, 0xad, 0x22, 0xfa, 0x25, 0x59,
                                0x91, 0xba, 0xfd, 0xb0, 0x1f, 0xef, 0xd6, 0x97};
const unsigned char kIv[16] = {0x93, 0xeb, 0x14, 0x9f, 0x92, 0xc9, 0x90, 0x5b,
                               0xae, 0x5c, 0xd3, 0x4d, 0xa0, 0x6c, 0x3c, 0x8e};

QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<int>(s.size()));
}

Json::Value withString(const std::string& value)
{
    Json::Value message(Json::objectValue);
    message["s"] = value;
    return message;
}

// A message whose compact text is exactly `total` bytes, line feed included.
Json::Value messageOfSize(int total)
{
    // {"s":"…"}\n is 9 bytes around the payload.
    return withString(std::string(static_cast<size_t>(total - 9), 'x'));
}

} // namespace

class TestLinkCodec : public QObject
{
    Q_OBJECT

private slots:
    void compactText_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("quote and backslash") << QByteArray("a\"b\\c") << QByteArray("{\"s\":\"a\\\"b\\\\c\"}");
        QTest::newRow("short escapes") << QByteArray("\b\t\n\f\r") << QByteArray("{\"s\":\"\\b\\t\\n\\f\\r\"}");
        QTest::newRow("other controls") << QByteArray("\x01\x1f") << QByteArray("{\"s\":\"\\u0001\\u001f\"}");
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("{\"s\":\"a\\u0000b\"}");
        QTest::newRow("slash stays") << QByteArray("a/b") << QByteArray("{\"s\":\"a/b\"}");
        // CP949 is not UTF-8: the bytes must pass unchanged, not as \u escapes or U+FFFD.
        QTest::newRow("raw CP949") << QByteArray("\xbb\xe7\xbf\xeb\xc0\xda")
                                   << QByteArray("{\"s\":\"\xbb\xe7\xbf\xeb\xc0\xda\"}");
        QTest::newRow("raw UTF-8") << QByteArray("\xed\x95\x9c") << QByteArray("{\"s\":\"\xed\x95\x9c\"}");
    }

    void compactText()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        const std::string text = JsonText::writeCompact(withString(value.toStdString()));
        QCOMPARE(bytes(text), expected + '\n');
    }

    void compactTextSortsMembers()
    {
        Json::Value message(Json::objectValue);
        message["login"]["pw"] = "p";
        message["login"]["id"] = "i";
        message["FrameIndex"] = 1;
        QCOMPARE(bytes(JsonText::writeCompact(message)),
                 QByteArray("{\"FrameIndex\":1,\"login\":{\"id\":\"i\",\"pw\":\"p\"}}"
                            "\n"));
    }

    void plainFormLimit()
    {
        QCOMPARE(bytes(JsonText::writeCompact(messageOfSize(4096))).size(), 4096);
        const auto accepted = LinkWriter::encode(messageOfSize(4096), nullptr);
        QVERIFY(accepted);
        QCOMPARE(accepted->size(), 4096);
        QVERIFY(!LinkWriter::encode(messageOfSize(4097), nullptr));
    }

    void wrappedForm()
    {
        LinkCipher cipher;
        cipher.setLinkKeyMaterial(kKey, kIv);
        Json::Value message(Json::objectValue);
        message["FrameIndex"] = 9;
        const auto wire = LinkWriter::encode(message, &cipher);
        QVERIFY(wire);
        QVERIFY(wire->startsWith("{\""));
        QVERIFY(wire->endsWith("\":\"\"}"));
        QVERIFY(!wire->contains('\n'));
        const std::string cipherText = wire->mid(2, wire->size() - 7).toStdString();
        QCOMPARE(bytes(cipher.decryptMessage(cipherText)), QByteArray("{\"FrameIndex\":9}\n"));
        // Same text, same key: same bytes, since every message starts a fresh chain.
        QCOMPARE(*LinkWriter::encode(message, &cipher), *wire);
    }

    void wrappedFormLimit()
    {
        LinkCipher cipher;
        cipher.setLinkKeyMaterial(kKey, kIv);
        // 3055 plain bytes give 3056 cipher bytes, 4076 base64 characters, 4083 wrapped bytes.
        const auto largest = LinkWriter::encode(messageOfSize(3055), &cipher);
        QVERIFY(largest);
        QCOMPARE(largest->size(), 4083);
        QVERIFY(!LinkWriter::encode(messageOfSize(3056), &cipher));
        QVERIFY(!LinkWriter::encode(messageOfSize(4000), &cipher));
    }

    void parse()
    {
        Json::Value value;
        std::string errors;
        QVERIFY(JsonText::parse("/* note */ {\"FrameIndex\":1} // tail\n", value, errors));
        QCOMPARE(value["FrameIndex"].asInt(), 1);
        // Two messages in one batch: only the first takes effect.
        QVERIFY(JsonText::parse("{\"FrameIndex\":2}\n{\"FrameIndex\":3}\n", value, errors));
        QCOMPARE(value["FrameIndex"].asInt(), 2);
        QVERIFY(!JsonText::parse("{\"FrameIndex\":", value, errors));
        QVERIFY(value.isNull());
        QVERIFY(!errors.empty());
        // Deep nesting is refused, not followed down the stack.
        const std::string deep = std::string(100000, '[') + std::string(100000, ']');
        QVERIFY(!JsonText::parse(deep, value, errors));
        QVERIFY(value.isNull());
    }

    void readInt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("expected");
        QTest::newRow("int") << QByteArray("65") << true << 65;
        QTest::newRow("negative") << QByteArray("-1") << true << -1;
        QTest::newRow("null") << QByteArray("null") << true << 0;
        QTest::newRow("integral double") << QByteArray("8.0") << true << 8;
        QTest::newRow("largest") << QByteArray("2147483647") << true << 2147483647;
        QTest::newRow("too large") << QByteArray("2147483648") << false << 0;
        QTest::newRow("too small") << QByteArray("-2147483649") << false << 0;
        // As jsoncpp's asInt reads a real: truncated toward zero, if it fits.
        QTest::newRow("fraction") << QByteArray("1.5") << true << 1;
        QTest::newRow("negative fraction") << QByteArray("-64.9") << true << -64;
        QTest::newRow("real too large") << QByteArray("3e9") << false << 0;
        QTest::newRow("text") << QByteArray("\"1\"") << false << 0;
        QTest::newRow("array") << QByteArray("[1]") << false << 0;
        QTest::newRow("object") << QByteArray("{\"a\":1}") << false << 0;
    }

    void readInt()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(int, expected);
        Json::Value value;
        std::string errors;
        QVERIFY(JsonText::parse(json.toStdString(), value, errors));
        const std::optional<int> n = JsonText::readInt(value);
        QCOMPARE(n.has_value(), valid);
        if (valid) {
            QCOMPARE(*n, expected);
        }
    }

    void resultText()
    {
        Json::Value value;
        std::string errors;
        auto result = [&](const char* json) {
            JsonText::parse(json, value, errors);
            return JsonText::resultText(value);
        };
        QCOMPARE(*result("{\"Info\":{\"result\":\"ok\"}}"), std::string("ok"));
        QCOMPARE(*result("{\"Info\":{\"result\":12}}"), std::string("12"));
        QCOMPARE(*result("{\"Info\":{}}"), std::string());
        QCOMPARE(*result("{\"FrameIndex\":16}"), std::string());
        QVERIFY(!result("{\"Info\":{\"result\":[\"a\"]}}"));
        QVERIFY(!result("{\"Info\":{\"result\":{\"a\":1}}}"));
        QVERIFY(!result("{\"Info\":\"text\"}"));
        QVERIFY(!result("{\"Info\":[1]}"));
        QVERIFY(!JsonText::frameIndexOf(Json::Value(Json::arrayValue)));
    }

    void routing_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("route");
        using R = Envelope::Route;
        QTest::newRow("65 update") << 65 << int(R::ScreenUpdate);
        QTest::newRow("97 update, bit 32 read by the screen") << 97 << int(R::ScreenUpdate);
        QTest::newRow("576 update before key init") << (64 | 512) << int(R::ScreenUpdate);
        QTest::newRow("16 final") << 16 << int(R::FinalNotice);
        QTest::newRow("32 final") << 32 << int(R::FinalNotice);
        QTest::newRow("288 final before ack") << (32 | 256) << int(R::FinalNotice);
        QTest::newRow("256 ack") << 256 << int(R::AckNotice);
        QTest::newRow("768 ack before key init") << (256 | 512) << int(R::AckNotice);
        QTest::newRow("512 key init") << 512 << int(R::KeyInit);
        QTest::newRow("1536 key init before update notice") << (512 | 1024) << int(R::KeyInit);
        QTest::newRow("1024 update notice") << 1024 << int(R::UpdateNotice);
        QTest::newRow("1 screen") << 1 << int(R::ShowScreen);
        QTest::newRow("128 screen row") << 128 << int(R::ShowScreen);
        QTest::newRow("0 screen row") << 0 << int(R::ShowScreen);
        QTest::newRow("-1 has bit 64") << -1 << int(R::ScreenUpdate);
    }

    void routing()
    {
        QFETCH(int, n);
        QFETCH(int, route);
        QCOMPARE(int(Envelope::routeOf(n)), route);
    }

    void decodePlain()
    {
        using S = Envelope::Incoming::Status;
        auto in = Envelope::decodeBatch(QByteArray("{\"FrameIndex\":2,\"Info\":[]}\n"), nullptr);
        QCOMPARE(in.status, S::Ok);
        QCOMPARE(in.frameIndex, 2);
        // Bytes after a zero byte are ignored.
        in = Envelope::decodeBatch(QByteArray("{\"FrameIndex\":3}\0{\"FrameIndex\":5}", 33), nullptr);
        QCOMPARE(in.frameIndex, 3);
        // ...also inside a string, which the cut then leaves unterminated: not JSON, no screen 3.
        in = Envelope::decodeBatch(QByteArray("{\"FrameIndex\":3,\"Info\":\"a\0b\"}", 29), nullptr);
        QCOMPARE(in.status, S::NotJson);
        QCOMPARE(in.frameIndex, 0);
        in = Envelope::decodeBatch(QByteArray("garbage"), nullptr);
        QCOMPARE(in.status, S::NotJson);
        QCOMPARE(in.frameIndex, 0);
        QCOMPARE(int(in.route), int(Envelope::Route::ShowScreen));
        in = Envelope::decodeBatch(QByteArray("{\"FrameIndex\":\"1\"}"), nullptr);
        QCOMPARE(in.status, S::BadFrameIndex);
        in = Envelope::decodeBatch(QByteArray("[1,2]"), nullptr);
        QCOMPARE(in.status, S::BadFrameIndex);
    }

    void decodeKeyed()
    {
        using S = Envelope::Incoming::Status;
        LinkCipher cipher;
        cipher.setLinkKeyMaterial(kKey, kIv);
        Json::Value message(Json::objectValue);
        message["FrameIndex"] = 65;
        message["Info"]["result"] = LocalText::encode(QString::fromUtf8("인증번호 오류"));
        auto in = Envelope::decodeBatch(*LinkWriter::encode(message, &cipher), &cipher);
        QCOMPARE(in.status, S::Ok);
        QCOMPARE(in.frameIndex, 65);
        QCOMPARE(LocalText::decode(*JsonText::resultText(in.message)), QString::fromUtf8("인증번호 오류"));

        QCOMPARE(Envelope::decodeBatch(QByteArray("{}"), &cipher).status, S::Undecipherable);
        QCOMPARE(Envelope::decodeBatch(QByteArray("\"text\""), &cipher).status, S::Undecipherable);
        QCOMPARE(Envelope::decodeBatch(QByteArray("not json"), &cipher).status, S::Undecipherable);
        QCOMPARE(Envelope::decodeBatch(QByteArray("{\"AAAA\":\"\"}"), &cipher).status, S::Undecipherable);
        // A plain message once keyed: its member name is no ciphertext.
        QCOMPARE(Envelope::decodeBatch(QByteArray("{\"FrameIndex\":1}"), &cipher).status, S::Undecipherable);
    }

    // The worked example of docs/protocol.md, made with the openssl command line.
    void documentedExample()
    {
        const char* mainKeyPem = "-----BEGIN EC PRIVATE KEY-----\n"
                                 "MHcCAQEEIOhaC/8aSor+v9K2I4X3PnulHUgCltfypsIj0XSz3eIdoAoGCCqGSM49\n"
                                 "AwEHoUQDQgAEQ4SoyLYO+TbhFp11y7G6vBt2DLE/sbi4ppUbRgMuAO//4licWkCO\n"
                                 "SI9dOFpxLTkSHWEkbj1UPmFj3HRh8QQDeQ==\n"
                                 "-----END EC PRIVATE KEY-----\n";
        const std::string clientKey =
            "BEoUJrLc66ONCQ7gBtd8GYzBli3bHkSfvCnS7sRHJxWfwY16+dsGrXTKM0cKm0dK5gpkRUjCZj/MV32rzQEAQkY=";
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(mainKeyPem, -1), BIO_free);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> mainKey(
            PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
        QVERIFY(mainKey);
        const auto secret = SecureUtil::deriveSharedSecret(mainKey.get(), clientKey);
        QVERIFY(secret);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(secret->data()), 32).toHex(),
                 QByteArray("025ef5429fbc4e4e10810ae7ef4317bae530008c9d9f88e3cf9a2a029878ea8f"));

        const QByteArray key = QByteArray::fromHex("025ef5429fbc4e4ee530008c9d9f88e3");
        const QByteArray iv = QByteArray::fromHex("10810ae7ef4317bacf9a2a029878ea8f");
        LinkCipher cipher;
        cipher.setLinkKeyMaterial(reinterpret_cast<const unsigned char*>(key.constData()),
                                  reinterpret_cast<const unsigned char*>(iv.constData()));
        Json::Value message(Json::objectValue);
        message["FrameIndex"] = 256;
        QCOMPARE(*LinkWriter::encode(message, &cipher),
                 QByteArray("{\"3259WxvX3CEIktvVaRueMdr7vqFps2Ops5gmxqqpwrY=\":\"\"}"));
    }

    // A message written while the socket is still connecting is kept and leaves once connected.
    void sendWhileConnecting()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(socket.state() != QAbstractSocket::ConnectedState);
        Json::Value message(Json::objectValue);
        message["FrameIndex"] = 9;
        QVERIFY(LinkWriter::send(&socket, message, nullptr));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket* peer = server.nextPendingConnection();
        QByteArray got;
        QVERIFY(QTest::qWaitFor(
            [&] {
                got += peer->readAll();
                return got.size() >= 16;
            },
            5000));
        QCOMPARE(got, QByteArray("{\"FrameIndex\":9}\n"));
    }

    void localText()
    {
        const QString id = QString::fromUtf8("사용자");
        QCOMPARE(bytes(LocalText::encode(id)), QByteArray("\xbb\xe7\xbf\xeb\xc0\xda"));
        QCOMPARE(LocalText::decode(LocalText::encode(id)), id);
    }
};

QTEST_GUILESS_MAIN(TestLinkCodec)
#include "TestLinkCodec.moc"
