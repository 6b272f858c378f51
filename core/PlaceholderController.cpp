/*
 * Keeps the screen name, title and handed-over values it is given, and on load sets the title and
 * fills the view with one centred grey note.
 */
#include "core/PlaceholderController.h"

#include "platform/ui/PlainLabel.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderController::PlaceholderController(const QString &screen, const QString &title, const QVariantMap &handedOver,
                                             QObject *parent)
    : ViewController(parent)
    , m_screen(screen)
    , m_title(title)
    , m_handedOver(handedOver)
{
}

void PlaceholderController::viewDidLoad()
{
    setTitle(m_title);
    auto *note = new PlainLabel(QStringLiteral("敬请期待"), view());
    note->setObjectName(QStringLiteral("placeholderNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #707070; font-size: 15px;"));
    // The layout stretches the note over the whole view, so its centre alignment centres the text.
    auto *column = new QVBoxLayout(view());
    column->addWidget(note);
}
