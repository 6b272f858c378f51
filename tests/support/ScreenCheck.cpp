#include "tests/support/ScreenCheck.h"

#include "platform/ui/ControlButton.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemView>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTranslator>

#include <cmath>

namespace {
constexpr double kLeastContrast = 3.0;

// A text as a member sees it: where, and in which colours its characters are drawn.
struct ShownText {
    const QWidget *widget;
    QString text;
    QList<QColor> colours;
    QRect rect; // in the root's coordinates, inside every parent
};

QPalette::ColorGroup colourGroup(const QWidget *widget)
{
    if (!widget->isEnabled())
        return QPalette::Disabled;
    return widget->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}

QColor paletteColour(const QWidget *widget, QPalette::ColorRole role)
{
    return widget->palette().color(colourGroup(widget), role);
}

// The part of `rect` (in `widget`'s coordinates) that every parent up to `root` leaves shown.
QRect shownPart(const QWidget *root, const QWidget *widget, const QRect &rect)
{
    QRect shown(widget->mapTo(root, rect.topLeft()), rect.size());
    for (const QWidget *parent = widget; parent; parent = parent->parentWidget()) {
        shown &= QRect(parent->mapTo(root, QPoint()), parent->size());
        if (parent == root)
            break;
    }
    return shown;
}

// The widget drawn last at `point` (the root's coordinates): the deepest shown child there,
// later siblings above earlier ones.
const QWidget *drawnAt(const QWidget *root, const QPoint &point)
{
    const QWidget *at = root;
    for (;;) {
        const QWidget *above = nullptr;
        const QObjectList &children = at->children();
        for (auto child = children.crbegin(); child != children.crend() && !above; ++child) {
            const auto *widget = qobject_cast<const QWidget *>(*child);
            if (widget && !widget->isWindow() && widget->isVisible() && widget->rect().contains(widget->mapFrom(root, point)))
                above = widget;
        }
        if (!above)
            return at;
        at = above;
    }
}

// Whether something else is drawn over the middle of `rect` (the root's coordinates).
bool coveredByOthers(const QWidget *root, const QWidget *widget, const QRect &rect)
{
    const QWidget *top = drawnAt(root, rect.center());
    return top != widget && !widget->isAncestorOf(top);
}

// Label texts may be rich: the plain text read, and each run's colour (the palette's where
// the run sets none).
void readLabel(const QLabel *label, QString *text, QList<QColor> *colours)
{
    const QColor plain = paletteColour(label, label->foregroundRole());
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich) {
        *text = label->text();
        colours->append(plain);
        return;
    }
    QTextDocument document;
    document.setHtml(label->text());
    *text = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            if (run.fragment().text().trimmed().isEmpty())
                continue;
            const QTextCharFormat format = run.fragment().charFormat();
            const QColor colour = format.foreground().style() == Qt::NoBrush ? plain : format.foreground().color();
            if (!colours->contains(colour))
                colours->append(colour);
        }
    }
}

void addText(QList<ShownText> &texts, const QWidget *root, const QWidget *widget, const QString &text,
             const QList<QColor> &colours, const QRect &rect)
{
    if (text.trimmed().isEmpty())
        return;
    const QRect shown = shownPart(root, widget, rect);
    // A text under something drawn over it is not what the member reads.
    if (!shown.isEmpty() && !coveredByOthers(root, widget, shown))
        texts.append({widget, text, colours, shown});
}

void addItemTexts(QList<ShownText> &texts, const QWidget *root, const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const QWidget *viewport = view->viewport();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QRect cell = view->visualRect(index) & viewport->rect();
            if (cell.isEmpty() || view->indexWidget(index))
                continue;
            const QVariant foreground = index.data(Qt::ForegroundRole);
            const QColor colour = foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush
                                      ? foreground.value<QBrush>().color()
                                      : paletteColour(view, QPalette::Text);
            addText(texts, root, viewport, index.data(Qt::DisplayRole).toString(), {colour}, cell);
        }
    }
}

// What `widget` itself writes on the screen.
void addTexts(QList<ShownText> &texts, const QWidget *root, const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        QString text;
        QList<QColor> colours;
        readLabel(label, &text, &colours);
        addText(texts, root, label, text, colours, label->contentsRect());
    } else if (const auto *control = qobject_cast<const ControlButton *>(widget)) {
        addText(texts, root, control, control->currentTitle(), {control->currentTitleColor()}, control->rect());
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        const auto *tool = qobject_cast<const QToolButton *>(button);
        if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        addText(texts, root, button, text, {paletteColour(button, button->foregroundRole())}, button->rect());
    } else if (const auto *field = qobject_cast<const QLineEdit *>(widget)) {
        if (!field->text().isEmpty() && field->echoMode() == QLineEdit::Normal)
            addText(texts, root, field, field->text(), {paletteColour(field, QPalette::Text)}, field->rect());
        else if (field->text().isEmpty())
            addText(texts, root, field, field->placeholderText(), {paletteColour(field, QPalette::PlaceholderText)}, field->rect());
    } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) {
        const bool empty = plain->document()->isEmpty();
        addText(texts, root, plain->viewport(), empty ? plain->placeholderText() : plain->toPlainText(),
                {paletteColour(plain, empty ? QPalette::PlaceholderText : QPalette::Text)}, plain->viewport()->rect());
    } else if (const auto *edit = qobject_cast<const QTextEdit *>(widget)) {
        const bool empty = edit->document()->isEmpty();
        addText(texts, root, edit->viewport(), empty ? edit->placeholderText() : edit->toPlainText(),
                {paletteColour(edit, empty ? QPalette::PlaceholderText : QPalette::Text)}, edit->viewport()->rect());
    } else if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        addItemTexts(texts, root, view);
    }
}

QList<ShownText> shownTexts(const QWidget *root)
{
    QList<ShownText> texts;
    QList<const QWidget *> widgets{root};
    for (const QWidget *child : root->findChildren<const QWidget *>())
        widgets.append(child);
    for (const QWidget *widget : widgets) {
        if (!widget->isVisible() || (widget != root && widget->window() != root->window()))
            continue;
        const_cast<QWidget *>(widget)->ensurePolished();
        addTexts(texts, root, widget);
    }
    return texts;
}

// The colour most of `rect`'s pixels have.
QColor commonestColour(const QImage &picture, const QRect &rect)
{
    QHash<QRgb, int> counts;
    QRgb commonest = 0;
    int most = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const int count = ++counts[line[x]];
            if (count > most) {
                most = count;
                commonest = line[x];
            }
        }
    }
    return QColor::fromRgb(commonest);
}

QColor over(const QColor &top, const QColor &below)
{
    const double alpha = top.alphaF();
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
                            float(mix(top.blueF(), below.blueF())));
}

double luminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The app's own table: a text it translates is a key shown untranslated.
bool isTranslationKey(const QString &text)
{
    static QTranslator table;
    static const bool loaded = table.load(QStringLiteral(":/i18n/velmora_zh_CN.qm"));
    if (!loaded)
        return false;
    const QString key = text.trimmed();
    const QString translation = table.translate(nullptr, key.toUtf8().constData());
    return !translation.isEmpty() && translation != key;
}

QString describe(const ShownText &shown)
{
    const QString name = shown.widget->objectName();
    return QStringLiteral("%1%2 \"%3\"")
        .arg(QString::fromLatin1(shown.widget->metaObject()->className()),
             name.isEmpty() ? QString() : QStringLiteral(" ") + name, shown.text.left(40));
}
} // namespace

double ScreenCheck::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList ScreenCheck::faults(QWidget *root, const QImage &grabbed)
{
    if (grabbed.isNull())
        return {QStringLiteral("no picture")};
    const QImage picture = grabbed.convertToFormat(QImage::Format_RGB32);
    QStringList found;
    const QColor ground = commonestColour(picture, picture.rect());
    bool flat = true;
    for (int y = 0; y < picture.height() && flat; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width() && flat; ++x)
            flat = line[x] == ground.rgb();
    }
    if (flat)
        found.append(QStringLiteral("the screen is one flat colour %1").arg(ground.name()));

    const double scale = picture.devicePixelRatio();
    for (const ShownText &shown : shownTexts(root)) {
        if (isTranslationKey(shown.text))
            found.append(QStringLiteral("%1 is a translation key").arg(describe(shown)));
        const QRect pixels = QRect(QPoint(int(shown.rect.left() * scale), int(shown.rect.top() * scale)),
                                   QSize(int(shown.rect.width() * scale), int(shown.rect.height() * scale)))
                             & picture.rect();
        if (pixels.isEmpty())
            continue;
        const QColor behind = commonestColour(picture, pixels);
        for (const QColor &colour : shown.colours) {
            const double ratio = contrast(over(colour, behind), behind);
            if (ratio < kLeastContrast)
                found.append(QStringLiteral("%1 is %2 on %3, contrast %4 : 1")
                                 .arg(describe(shown), colour.name(QColor::HexArgb), behind.name(), QString::number(ratio, 'f', 2)));
        }
    }
    return found;
}

QStringList ScreenCheck::screenshot(QWidget *root, const QString &name)
{
    const QImage picture = root->grab().toImage();
    picture.save(UiProbe::outputDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return faults(root, picture);
}
