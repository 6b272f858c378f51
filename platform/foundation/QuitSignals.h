#pragma once

#include <QObject>

// The system's requests to stop the app (Ctrl+C in its terminal, SIGTERM at shutdown, SIGHUP
// when the terminal closes), handed to the event loop as a signal, so that the app can quit as
// it does when its window closes, and what runs at quit (ending calls, closing the stream)
// still runs. A second request of the same kind ends the app at once.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers, once; `received` comes on the thread that first asked.
    static QuitSignals *install();

Q_SIGNALS:
    void received(int signal);

private:
    QuitSignals();
    void readPending();
};
