#include "core/FormStyle.h"

#include "core/AppConfig.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewController.h"

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>

QLineEdit *FormStyle::makeField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    // Beside its caption, never in the desktop's smaller default.
    setBodyText(field);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setFixedHeight(44);
    return field;
}

void FormStyle::setBodyText(QWidget *widget)
{
    // A field centres its line by its font's own height, a label by the height of the fonts
    // its text is drawn in: Chinese comes from the desktop's CJK font, taller than a Latin
    // default, and stood a few pixels above its caption. With that font first in both, a
    // caption and its field agree (and faces typed show in colour).
    QFont font = TextLayout::withColourEmoji(widget->font());
    font.setPixelSize(kBodyTextPixels);
    widget->setFont(font);
}

void FormStyle::setKeyboard(QLineEdit *field, Qt::InputMethodHints hints)
{
    field->setInputMethodHints(hints);
    QString allowed;
    if (hints & Qt::ImhDigitsOnly)
        allowed = QStringLiteral("[0-9]*");
    // A number as dialled: digits, a leading "+" for another country, "-" after an area code.
    else if (hints & Qt::ImhDialableCharactersOnly)
        allowed = QStringLiteral("\\+?[0-9-]*");
    if (!allowed.isEmpty())
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), field));
}

QPushButton *FormStyle::makeActionButton(const QString &title, const QColor &background, int radius, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    // Its title in the size of the page's other titles (the navigation bar's, a row's caption).
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: %2px; padding: 0 10px; font-size: 16px; }")
                              .arg(background.name())
                              .arg(radius));
    return button;
}

QPushButton *FormStyle::makeGreenButton(const QString &title, int radius, QWidget *parent)
{
    QPushButton *button = makeActionButton(title, QColor(0x00, 0x9e, 0x6f), radius, parent);
    button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton:disabled { background: #8fcfbb; }"));
    return button;
}

void FormStyle::setBackground(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    // A widget without a role of its own fills with its parent's: a list's cell would take the
    // list's base colour instead of this one.
    widget->setBackgroundRole(QPalette::Window);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

void FormStyle::setTextColor(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void FormStyle::setUpScreen(ViewController *screen, const QString &background, std::function<void()> back)
{
    if (!background.isEmpty())
        setBackground(screen->view(), AppConfig::colorWithHexString(background));
    auto *item = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fanhui"))));
    item->setAction(screen, std::move(back));
    screen->navigationItem()->setLeftBarButtonItem(item);
}

QWidget *FormStyle::makePanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    setBackground(panel, Qt::white);
    return panel;
}

QScrollArea *FormStyle::makeScrollView(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("scrollView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    TouchScrolling::enable(scroll);
    return scroll;
}

QLabel *FormStyle::makeLine(QWidget *parent)
{
    auto *line = new PlainLabel(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #ececec;"));
    return line;
}

void FormStyle::stackWithLines(QBoxLayout *blocks, QWidget *lineParent, std::initializer_list<QWidget *> parts)
{
    for (QWidget *part : parts) {
        if (!blocks->isEmpty())
            blocks->addWidget(makeLine(lineParent));
        blocks->addWidget(part);
    }
}

QPushButton *FormStyle::layOutPickerRow(QWidget *row, QWidget *caption, QWidget *value, int captionLeft, int valueLeft)
{
    auto *arrow = new PlainLabel(row);
    arrow->setPixmap(ImageLibrary::named(QStringLiteral("right_jt")));
    return layOutTappableRow(row, caption, value, arrow, captionLeft, valueLeft, 15);
}

QPushButton *FormStyle::layOutTappableRow(QWidget *row, QWidget *caption, QWidget *value, QWidget *end, int captionLeft,
                                          int valueLeft, int endInset)
{
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnMinimumWidth(0, captionLeft);
    grid->setColumnMinimumWidth(1, valueLeft - captionLeft);
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(4, endInset);
    grid->addWidget(caption, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    if (value)
        grid->addWidget(value, 0, 2, Qt::AlignVCenter);
    grid->addWidget(end, 0, 3, Qt::AlignVCenter);
    auto *button = new QPushButton(row);
    // It fills the row whatever its height, and claims no room of its own: an expanding button
    // made its row, and the panel holding the row, take space from the page's stretch.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    grid->addWidget(button, 0, 0, 1, 5);
    button->raise();
    return button;
}

QLabel *FormStyle::addArrowAtRightEnd(QAbstractButton *button, int rightInset)
{
    auto *arrow = new PlainLabel(button);
    arrow->setObjectName(QStringLiteral("arrow"));
    arrow->setPixmap(ImageLibrary::named(QStringLiteral("right_jt")));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *inside = new QHBoxLayout(button);
    inside->setContentsMargins(0, 0, rightInset, 0);
    inside->addStretch();
    inside->addWidget(arrow);
    return arrow;
}

void FormStyle::layOutWithBottomButton(QWidget *view, QWidget *content, QPushButton *button)
{
    auto *page = new QVBoxLayout(view);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(content, 1);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(15, 5, 15, 5);
    bar->addWidget(button);
    page->addLayout(bar);
}

void FormStyle::colorCaptions(QWidget *body, const QColor &colour)
{
    for (QWidget *part : body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        for (QLabel *label : part->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            if (label->metaObject() == &QLabel::staticMetaObject)
                setTextColor(label, colour);
        }
    }
}
