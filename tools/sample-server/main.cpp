// velmora-sample-server: answers the app's requests from a folder of sample answers, so the
// app can be run and tried without the real app server.
#include "tools/sample-server/SampleServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>

namespace {
// The folder of sample answers of the checkout this program was built from, as the build wrote
// it beside the program; empty when there is none.
QString builtRoot()
{
    QFile file(QCoreApplication::applicationFilePath() + QStringLiteral(".root"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-sample-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves sample app-server answers from a folder."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Folder of sample answers."),
                                        QStringLiteral("DIR"), builtRoot());
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one."),
                                        QStringLiteral("N"), QStringLiteral("8086"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    parser.addOptions({rootOption, portOption, hostOption});
    parser.process(app);

    QTextStream err(stderr);
    const QString rootPath = parser.value(rootOption);
    if (rootPath.isEmpty()) {
        err << "no --root given and no " << QCoreApplication::applicationFilePath() << ".root beside the program" << Qt::endl;
        return 1;
    }
    const QDir root(rootPath);
    if (!root.exists()) {
        err << "no such folder: " << root.path() << Qt::endl;
        return 1;
    }
    bool portOk = false;
    const quint16 port = parser.value(portOption).toUShort(&portOk);
    const QHostAddress host(parser.value(hostOption));
    if (!portOk || host.isNull()) {
        err << "bad --port or --host" << Qt::endl;
        return 1;
    }

    SampleServer server(root);
    const quint16 listening = server.listen(host, port);
    if (listening == 0) {
        err << "cannot listen on " << host.toString() << ':' << port << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "listening on http://" << host.toString() << ':' << listening << "/mirvo/" << Qt::endl;
    return app.exec();
}
