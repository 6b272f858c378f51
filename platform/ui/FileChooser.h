#pragma once

#include <QObject>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QWidget;

// The desktop portal's chooser of files to open: a window of the desktop's own, offered only
// where the portal answers on the session bus (a desktop session whose Qt theme is the
// portal's). It does not block the app's window: the page that opened it still answers, and
// closing the chooser (or the page owning it) closes the portal's window. Opened with open(),
// never waited for: `chosen` or `cancelled` ends it.
//     FileChooser::whenAvailable(this, [this] { offerOtherPlaces(); });
//     auto *chooser = new FileChooser(view());
//     connect(chooser, &FileChooser::chosen, this, &Screen::read);
//     chooser->open({.title = "选择照片", .nameFilters = {"照片 (*.png *.jpg)"},
//                    .folder = FileChooser::folder(QStandardPaths::PicturesLocation)});
class FileChooser : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString title;
        // "name (*.a *.b)" each; the first is in force. Patterns match either case.
        QStringList nameFilters;
        QString folder;
        bool multiple = false;
    };

    // `parent`: the widget whose window the chooser stands by.
    explicit FileChooser(QWidget *parent);
    ~FileChooser() override;

    // Called before the application object and before any thread exists: on a desktop session
    // whose Qt theme is not set otherwise, Qt goes through the desktop portal.
    static void preferDesktopPortal();
    // Runs `then` once the portal's chooser is known to answer, unless `context` is gone by
    // then; never where it does not. The bus is asked once.
    static void whenAvailable(QObject *context, std::function<void()> then);
    // The user's folder of that kind, or the home folder where it does not exist.
    static QString folder(QStandardPaths::StandardLocation location);

    // Where the portal does not answer, reports `cancelled` at once.
    void open(const Request &request);
    // Closes the portal's window without a report.
    void close();
    bool isOpen() const { return !m_request.isEmpty(); }

Q_SIGNALS:
    void chosen(const QStringList &paths);
    void cancelled();

private Q_SLOTS:
    // The portal's answer to the request: 0 and the chosen files' addresses, or 1 or 2 when
    // the member cancelled or the chooser ended otherwise.
    void answered(uint response, const QVariantMap &results);

private:
    void forget();

    QPointer<QWidget> m_parent;
    // The portal's object for the open request; empty while none is open.
    QString m_request;
};
