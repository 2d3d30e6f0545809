// Notifications against real servers on loopback: Debian's aiosmtpd with STARTTLS, TLS and a
// login (certificates the test makes), an HTTP server of the test's own, a command that records
// what it got; servers that are down, hang or refuse.

#include "http_sink.h"
#include "notify_fixture.h"
#include "smtp_server.h"
#include "test_certificates.h"

#include "notify/test_window.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using notify::Security;

namespace {

const QString kPassword = QStringLiteral("s3nha-do-teste");

notify::NotifySettings mailTo(int port, Security security, const QString& ca) {
    notify::NotifySettings s;
    s.mail.host = QStringLiteral("127.0.0.1");
    s.mail.port = port;
    s.mail.security = security;
    s.mail.tlsCa = ca;
    s.mail.from = QStringLiteral("alarmes@obra1.example");
    s.mail.to = {QStringLiteral("ana@example.com"), QStringLiteral("bia@example.com")};
    return s;
}

// A plain TCP server that takes connections and never says a word.
struct SilentServer {
    QTcpServer server;
    QList<QTcpSocket*> held;
    SilentServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                held << s;
        });
    }
};

} // namespace

class TestNotifySend : public QObject {
    Q_OBJECT

    QTemporaryDir certs_;

private slots:
    void initTestCase() {
        QVERIFY(makeCertificates(certs_.path(), QStringLiteral("ca")));
        // A second CA, which signed nothing the server shows.
        QVERIFY(runOpenSsl({"req", "-x509", "-newkey", "ec", "-pkeyopt",
                            "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "other.key",
                            "-out", "other.crt", "-days", "2", "-subj", "/CN=outra CA"},
                           certs_.path()));
    }

    // Each way of keeping the mail private carries the alarm's texts to the server, with the
    // login where one is set; the accents and the dash survive a real MIME parser.
    void mailReachesTheServer_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("security");
        QTest::addColumn<bool>("login");
        QTest::newRow("STARTTLS and a login") << "starttls" << int(Security::StartTls) << true;
        QTest::newRow("TLS from the first byte and a login") << "tls" << int(Security::Tls) << true;
        QTest::newRow("in clear, no login") << "plain" << int(Security::None) << false;
    }
    void mailReachesTheServer() {
        QFETCH(QString, mode);
        QFETCH(int, security);
        QFETCH(bool, login);
        QStringList extra{"--cert", certs_.filePath("server.crt"), "--key",
                          certs_.filePath("server.key")};
        if (login)
            extra << "--login" << QStringLiteral("ana:") + kPassword;
        SmtpServer smtp(mode, extra);
        QVERIFY(smtp.start());
        notify::NotifySettings s =
            mailTo(smtp.port(), Security(security), certs_.filePath("ca.crt"));
        if (login) {
            s.mail.user = QStringLiteral("ana");
            s.mail.password = kPassword;
        }
        NotifyFixture f;
        f.start(s).listed("obra1", 3, "GUINDASTE NORTE", {preset2()});
        QTRY_COMPARE_WITH_TIMEOUT(smtp.messages().size(), 1, 10000);
        const QJsonObject mail = smtp.messages().constFirst();
        QCOMPARE(mail.value("subject").toString(), kSubject);
        const QString body = mail.value("body").toString();
        for (const char* line :
             {"Alarme: PRESET 2", "Prioridade: alta", "Estado: ATIVO", "Estação: 3 GUINDASTE NORTE",
              "Local: obra1", "Desde: 07-12-2026 14:03:05", "Pico: 72,4 km/h",
              "Reconhecido por: -"})
            QVERIFY2(body.contains(QString::fromUtf8(line)), qPrintable(body));
        QCOMPARE(mail.value("to").toArray().size(), 2);
        QCOMPARE(mail.value("tls").toBool(), mode != "plain");
        QCOMPARE(mail.value("login").toString(), login ? QStringLiteral("ana") : QString());
        QTRY_COMPARE(f.lines("NOTIFICAÇÃO ENVIADA").size(), 1);
        QVERIFY(f.lines("NOTIFICAÇÃO ENVIADA")[0].contains("ana@example.com, bia@example.com"));
        QCOMPARE(f.notifier->outbox().count(notify::Channel::Email), 0);
        QVERIFY(!f.stateBytes().contains(kPassword.toUtf8()));
    }

    // What a server refused comes back as one sentence naming the key to change, the
    // notification stays queued, and the password shows nowhere.
    void refusalsSayWhatToChange_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("privateCa");
        QTest::addColumn<QString>("named");
        QTest::newRow("wrong password")
            << QStringList{"--login", "ana:outra"} << "ana@example.com" << true << "email_usuario";
        QTest::newRow("refused recipient")
            << QStringList{"--refuse", "ninguem@example.com"} << "ninguem@example.com" << true
            << "ninguem@example.com";
        QTest::newRow("certificate of an unknown CA")
            << QStringList{} << "ana@example.com" << false << "email_tls_ca";
    }
    void refusalsSayWhatToChange() {
        QFETCH(QStringList, extra);
        QFETCH(QString, to);
        QFETCH(bool, privateCa);
        QFETCH(QString, named);
        SmtpServer smtp("starttls", QStringList{"--cert", certs_.filePath("server.crt"), "--key",
                                                certs_.filePath("server.key")} +
                                        extra);
        QVERIFY(smtp.start());
        notify::NotifySettings s = mailTo(
            smtp.port(), Security::StartTls,
            certs_.filePath(privateCa ? QStringLiteral("ca.crt") : QStringLiteral("other.crt")));
        s.mail.to = {to};
        if (extra.contains("--login")) {
            s.mail.user = QStringLiteral("ana");
            s.mail.password = kPassword;
        }
        NotifyFixture f;
        f.start(s).listed("obra1", 3, "GUINDASTE NORTE", {preset2()});
        QTRY_COMPARE_WITH_TIMEOUT(f.lines("NOTIFICAÇÃO FALHOU").size(), 1, 10000);
        const QString line = f.lines("NOTIFICAÇÃO FALHOU").constFirst();
        QVERIFY2(line.contains(named), qPrintable(line));
        QVERIFY(!line.contains(kPassword));
        QVERIFY(!f.notifier->stateText().contains(kPassword));
        QVERIFY(f.notifier->stateText().contains(named));
        QVERIFY(!f.stateBytes().contains(kPassword.toUtf8()));
        QCOMPARE(f.notifier->outbox().count(notify::Channel::Email), 1);
        QCOMPARE(smtp.messages().size(), 0);
    }

    // A server down when the alarm comes gets it once it is up, at the next try, once.
    void serverDownAtTheAlarmGetsItLater() {
        SmtpServer smtp("plain");
        NotifyFixture f;
        f.start(mailTo(smtp.port(), Security::None, {}), /*firstRetryMs=*/300)
            .listed("obra1", 3, "GUINDASTE NORTE", {preset2()});
        QTRY_COMPARE_WITH_TIMEOUT(f.lines("NOTIFICAÇÃO FALHOU").size(), 1, 5000);
        QVERIFY(f.lines("NOTIFICAÇÃO FALHOU")[0].contains("recusou a conexão"));
        QVERIFY(smtp.start());
        QTRY_COMPARE_WITH_TIMEOUT(f.lines("NOTIFICAÇÃO ENVIADA").size(), 1, 10000);
        QTest::qWait(500);
        QCOMPARE(smtp.messages().size(), 1);
        QCOMPARE(f.notifier->outbox().count(notify::Channel::Email), 0);
    }

    // A mail server that takes the connection and never answers holds up neither the window
    // thread nor the webhook; its try ends at the time allowed and the notice waits.
    void hangingServerHoldsUpNothing() {
        SilentServer silent;
        HttpSink web;
        notify::NotifySettings s = mailTo(silent.server.serverPort(), Security::None, {});
        s.webhookUrl = web.url();
        NotifyFixture f;
        f.start(s, 10'000, /*tryTimeoutMs=*/1500)
            .listed("obra1", 3, "GUINDASTE NORTE", {preset2()});
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longestGapMs = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(web.requests().size(), 1, 5000);
        // The mail's connection may be taken after the webhook's answer.
        QTRY_COMPARE_WITH_TIMEOUT(silent.held.size(), 1, 1000);
        QVERIFY(f.lines("NOTIFICAÇÃO FALHOU").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.lines("NOTIFICAÇÃO FALHOU").size(), 1, 5000);
        QVERIFY2(f.lines("NOTIFICAÇÃO FALHOU")[0].contains("não respondeu em 2 s"),
                 qPrintable(f.journal.join('\n')));
        QVERIFY2(longestGapMs < 250, qPrintable(QString::number(longestGapMs)));
        QCOMPARE(f.notifier->outbox().count(notify::Channel::Email), 1);
        QCOMPARE(f.notifier->outbox().count(notify::Channel::Webhook), 0);
    }

    // The webhook's two forms as their readers take them; a refusal's reason without the URL's
    // password.
    void webhookForms() {
        HttpSink web;
        notify::NotifySettings s;
        s.webhookUrl = web.url("/anemometros");
        NotifyFixture json;
        json.start(s).listed("obra1", 3, "GUINDASTE NORTE", {preset2()});
        QTRY_COMPARE_WITH_TIMEOUT(web.requests().size(), 1, 5000);
        const QJsonObject body = QJsonDocument::fromJson(web.requests()[0].body).object();
        QCOMPARE(web.requests()[0].headers.value("content-type"), "application/json");
        QCOMPARE(body.value("event").toString(), "ATIVO");
        QCOMPARE(body.value("alarm").toString(), "PRESET 2");
        QCOMPARE(body.value("priority").toString(), "alta");
        QCOMPARE(body.value("state").toString(), "ATIVO");
        QCOMPARE(body.value("station").toInt(), 3);
        QCOMPARE(body.value("name").toString(), "GUINDASTE NORTE");
        QCOMPARE(body.value("site").toString(), "obra1");
        QCOMPARE(body.value("peak").toDouble(), 72.4);
        QCOMPARE(body.value("unit").toString(), "km/h");
        QVERIFY(body.value("acknowledged_by").isNull());
        QCOMPARE(QDateTime::fromString(body.value("since").toString(), Qt::ISODate),
                 QDateTime::fromMSecsSinceEpoch(preset2().sinceMs));
        QCOMPARE(body.value("text").toString(), kSubject);

        s.webhookFormat = notify::WebhookFormat::Ntfy;
        NotifyFixture ntfy;
        ntfy.start(s).listed("obra1", 3, "GUINDASTE NORTE", {preset2()});
        QTRY_COMPARE_WITH_TIMEOUT(web.requests().size(), 2, 5000);
        const HttpSink::Request& push = web.requests()[1];
        // The title's RFC 2047 words, read back by hand.
        QString title;
        for (const QByteArray& word : push.headers.value("title").split(' '))
            title += QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
        QCOMPARE(title, kSubject);
        QCOMPARE(push.headers.value("priority"), "5");
        QVERIFY(push.headers.value("tags").contains("anemometros"));
        QVERIFY(push.body.contains("Pico: 72,4 km/h"));

        web.answerWith("401 Unauthorized", R"({"error":"unauthorized"})");
        s.webhookUrl = QStringLiteral("http://ana:segredo@127.0.0.1:%1/x").arg(web.port());
        NotifyFixture refused;
        refused.start(s).listed("obra1", 3, "GUINDASTE NORTE", {preset2()});
        QTRY_COMPARE_WITH_TIMEOUT(refused.lines("NOTIFICAÇÃO FALHOU").size(), 1, 5000);
        const QString line = refused.lines("NOTIFICAÇÃO FALHOU")[0];
        QVERIFY2(line.contains("401 Unauthorized") && line.contains("webhook_url"),
                 qPrintable(line));
        QVERIFY(!line.contains("segredo"));
        QVERIFY(!refused.notifier->stateText().contains("segredo"));
        QVERIFY(web.requests()[2].headers.value("authorization").startsWith("Basic "));
    }

    // The command gets the notice in its environment and the body on its standard input,
    // without a shell; one that never ends is killed at its limit and the notice waits.
    void commandGetsTheNotice() {
        NotifyFixture f;
        const QString script = f.dir.filePath("registra");
        QVERIFY(writeText(script, "#!/bin/sh\nenv > \"$0.env\"\ncat > \"$0.stdin\"\n"));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        notify::NotifySettings s;
        s.command = script;
        f.start(s).listed("obra1", 3, "GUINDASTE NORTE", {preset2()});
        QTRY_COMPARE_WITH_TIMEOUT(f.lines("NOTIFICAÇÃO ENVIADA").size(), 1, 5000);
        QFile env(script + ".env");
        QVERIFY(env.open(QIODevice::ReadOnly));
        const QStringList variables = QString::fromUtf8(env.readAll()).split('\n');
        for (const char* variable :
             {"ANEMOMETROS_EVENTO=ATIVO", "ANEMOMETROS_ALARME=PRESET 2", "ANEMOMETROS_ESTADO=ATIVO",
              "ANEMOMETROS_PRIORIDADE=alta", "ANEMOMETROS_ESTACAO=3",
              "ANEMOMETROS_NOME=GUINDASTE NORTE", "ANEMOMETROS_LOCAL=obra1",
              "ANEMOMETROS_PICO=72,4", "ANEMOMETROS_UNIDADE=km/h",
              "ANEMOMETROS_DESDE=07-12-2026 14:03:05", "ANEMOMETROS_RECONHECIDO_POR="})
            QVERIFY2(variables.contains(QString::fromUtf8(variable)), variable);
        QFile input(script + ".stdin");
        QVERIFY(input.open(QIODevice::ReadOnly));
        QVERIFY(input.readAll().contains("Estação: 3 GUINDASTE NORTE"));

        QVERIFY(writeText(script, "#!/bin/sh\nexec sleep 30\n"));
        NotifyFixture slow;
        slow.start(s, 10'000, 30'000, /*commandMostRunMs=*/500)
            .listed("obra1", 3, "GUINDASTE NORTE", {preset2()});
        QTRY_COMPARE_WITH_TIMEOUT(slow.lines("NOTIFICAÇÃO FALHOU").size(), 1, 5000);
        QVERIFY(slow.lines("NOTIFICAÇÃO FALHOU")[0].contains("não terminou em"));
        QCOMPARE(slow.notifier->outbox().count(notify::Channel::Command), 1);
    }

    // TESTAR NOTIFICAÇÕES shows each channel's own answer, readable by a screen reader.
    void testButtonShowsEachAnswer() {
        HttpSink web;
        web.answerWith("201 Created");
        NotifyFixture f;
        const QString script = f.dir.filePath("sms");
        QVERIFY(writeText(script, "#!/bin/sh\necho modem ocupado\nexit 3\n"));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        notify::NotifySettings s;
        s.webhookUrl = web.url();
        s.command = script;
        notify::Notifier& notifier = f.start(s);
        QWidget window;
        QPushButton* button = notify::testButton(notifier, QStringLiteral("joão"), &window);
        QTest::mouseClick(button, Qt::LeftButton);
        auto* tests = window.findChild<notify::TestWindow*>();
        QVERIFY(tests && tests->isVisible());
        QLabel* webAnswer = tests->answerLabel(notify::Channel::Webhook);
        QLabel* commandAnswer = tests->answerLabel(notify::Channel::Command);
        QVERIFY(!tests->answerLabel(notify::Channel::Email));
        QTRY_COMPARE_WITH_TIMEOUT(webAnswer->text(), QStringLiteral("Aceita: HTTP/1.1 201 Created"),
                                  5000);
        QTRY_VERIFY_WITH_TIMEOUT(commandAnswer->text().startsWith("Falhou:"), 5000);
        QVERIFY(commandAnswer->text().contains("código 3") &&
                commandAnswer->text().contains("modem ocupado"));
        QCOMPARE(QJsonDocument::fromJson(web.requests()[0].body).object().value("event").toString(),
                 "TESTE");
        QVERIFY(!webAnswer->accessibleName().isEmpty());
        // A test is not queued: nothing waits after it, whatever it came to.
        QCOMPARE(notifier.outbox().pending().size(), 0);
    }
};

QTEST_MAIN(TestNotifySend)
#include "tst_notify_send.moc"
