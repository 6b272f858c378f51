#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>

class QWidget;

// The desktop's chooser of files to open: the desktop's own where it offers one through the
// desktop portal (or its Qt theme), otherwise Qt's dialog, which speaks the app's language. It
// is a window of its own over the app's window, opened with open() and never waited for:
// `chosen` or `cancelled` ends it.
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

    // `parent`: the widget whose window the chooser stands over and blocks while open.
    explicit FileChooser(QWidget *parent);
    ~FileChooser() override;

    // Called before the application object exists: on a desktop session whose Qt theme is not
    // set otherwise, Qt's dialogs go through the desktop portal (where there is none, open()
    // finds out and shows Qt's own).
    static void preferDesktopPortal();
    // The user's folder of that kind, or the home folder where it does not exist.
    static QString folder(QStandardPaths::StandardLocation location);

    void open(const Request &request);
    // Closes it without a report.
    void close();
    bool isOpen() const { return m_open; }
    // Qt's dialog while open (also when it hands over to the desktop's own chooser).
    QFileDialog *dialog() const { return m_dialog; }

Q_SIGNALS:
    void chosen(const QStringList &paths);
    void cancelled();

private:
    void show(const Request &request, bool desktopChooser);

    QPointer<QWidget> m_parent;
    QPointer<QFileDialog> m_dialog;
    bool m_open = false;
};
