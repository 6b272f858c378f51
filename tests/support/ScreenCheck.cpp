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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {
constexpr double kLeastContrast = 3.0;

// A text as a member sees it: where, and in which colours its characters are drawn.
struct ShownText {
    const QWidget *widget;
    QString text;
    QList<QColor> colours;
    QRect rect; // in the root's coordinates, inside every parent
    // The colour came from the palette, which a style sheet's rules for a state (":checked",
    // ":hover") do not change: the picture tells what was drawn.
    bool fromPalette;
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
             const QList<QColor> &colours, const QRect &rect, bool fromPalette = true)
{
    if (text.trimmed().isEmpty())
        return;
    const QRect shown = shownPart(root, widget, rect);
    // A text under something drawn over it is not what the member reads.
    if (!shown.isEmpty() && !coveredByOthers(root, widget, shown))
        texts.append({widget, text, colours, shown, fromPalette});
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
            const bool own = foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush;
            const QColor colour = own ? foreground.value<QBrush>().color() : paletteColour(view, QPalette::Text);
            addText(texts, root, viewport, index.data(Qt::DisplayRole).toString(), {colour}, cell, !own);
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
        addText(texts, root, label, text, colours, label->contentsRect(), colours.size() == 1);
    } else if (const auto *control = qobject_cast<const ControlButton *>(widget)) {
        addText(texts, root, control, control->currentTitle(), {control->currentTitleColor()}, control->rect(), false);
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
    if (rect.isEmpty())
        return {};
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

// What a text stands on: the colour most pixels have along a ring a few pixels inside its box,
// past a frame's border. Colours first count in coarse steps, so a picture seen through a
// translucent box still outnumbers the text's one colour; the answer is the exact colour met
// most often within the winning step.
QColor groundColour(const QImage &picture, const QRect &box)
{
    constexpr int kInset = 3;
    constexpr QRgb kStep = 0xf0f0f0;
    if (box.width() < 4 * kInset || box.height() < 4 * kInset)
        return commonestColour(picture, box);
    const QRect ring = box.adjusted(kInset, kInset, -kInset, -kInset);
    QList<QRgb> pixels;
    const auto add = [&](int x, int y) { pixels.append(reinterpret_cast<const QRgb *>(picture.constScanLine(y))[x] & 0xffffff); };
    for (int x = ring.left(); x <= ring.right(); ++x) {
        add(x, ring.top());
        add(x, ring.bottom());
    }
    for (int y = ring.top() + 1; y < ring.bottom(); ++y) {
        add(ring.left(), y);
        add(ring.right(), y);
    }
    const auto mostOften = [](const QHash<QRgb, int> &counts) {
        QRgb found = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most || (it.value() == most && it.key() < found)) { // ties: one answer every run
                most = it.value();
                found = it.key();
            }
        }
        return found;
    };
    QHash<QRgb, int> steps;
    for (const QRgb pixel : std::as_const(pixels))
        ++steps[pixel & kStep];
    const QRgb step = mostOften(steps);
    QHash<QRgb, int> exact;
    for (const QRgb pixel : std::as_const(pixels)) {
        if ((pixel & kStep) == step)
            ++exact[pixel];
    }
    return QColor::fromRgb(mostOften(exact));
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

bool near(const QColor &a, const QColor &b)
{
    constexpr int kTolerance = 24;
    return std::abs(a.red() - b.red()) <= kTolerance && std::abs(a.green() - b.green()) <= kTolerance
           && std::abs(a.blue() - b.blue()) <= kTolerance;
}

// The colour `shown`'s text was drawn in, when the picture holds clearly drawn strokes in a
// colour other than `declared` (over `ground`): the commonest colour inside the box that
// stands out from the ground. Invalid when the picture agrees with `declared` or shows nothing.
QColor drawnOtherwise(const QImage &picture, const QRect &box, const QColor &ground, const QColor &declared)
{
    constexpr int kInset = 2;
    constexpr int kLeastPixels = 3;
    const QRect inside = box.width() > 4 * kInset && box.height() > 4 * kInset
                             ? box.adjusted(kInset, kInset, -kInset, -kInset)
                             : box;
    QHash<QRgb, int> counts;
    QRgb commonest = 0;
    int most = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (ScreenCheck::contrast(QColor::fromRgb(line[x]), ground) < 1.5)
                continue;
            const int count = ++counts[line[x]];
            if (count > most) {
                most = count;
                commonest = line[x];
            }
        }
    }
    const QColor drawn = QColor::fromRgb(commonest);
    if (most < kLeastPixels || near(drawn, over(declared, ground)))
        return {};
    return drawn;
}

// Whether `text` is made of emoji alone (with their joiners and form selector).
bool onlyEmoji(const QString &text)
{
    bool any = false;
    for (const char32_t c : text.toUcs4()) {
        if (c == 0x200d || c == 0xfe0f || QChar::isSpace(c))
            continue;
        if (c < 0x1f000 || c > 0x1faff)
            return false;
        any = true;
    }
    return any;
}

// Whether the box holds pixels that no blend of `declared` over `ground` makes: an emoji taken
// from the colour emoji font is drawn in the glyph's own colours, whatever the text colour.
bool drawnInOwnColours(const QImage &picture, const QRect &box, const QColor &ground, const QColor &declared)
{
    constexpr double kFarFromBlend = 40;
    constexpr int kLeastPixels = 8;
    const double gr = ground.red(), gg = ground.green(), gb = ground.blue();
    const double dr = declared.red() - gr, dg = declared.green() - gg, db = declared.blue() - gb;
    const double length = dr * dr + dg * dg + db * db;
    int far = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            const double pr = qRed(line[x]) - gr, pg = qGreen(line[x]) - gg, pb = qBlue(line[x]) - gb;
            const double t = length > 0 ? std::clamp((pr * dr + pg * dg + pb * db) / length, 0.0, 1.0) : 0.0;
            const double er = pr - t * dr, eg = pg - t * dg, eb = pb - t * db;
            if (std::sqrt(er * er + eg * eg + eb * eb) > kFarFromBlend && ++far >= kLeastPixels)
                return true;
        }
    }
    return false;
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
        const QColor behind = groundColour(picture, pixels);
        for (QColor colour : shown.colours) {
            if (onlyEmoji(shown.text) && drawnInOwnColours(picture, pixels, behind, over(colour, behind)))
                continue;
            double ratio = contrast(over(colour, behind), behind);
            if (ratio < kLeastContrast && shown.fromPalette) {
                if (const QColor drawn = drawnOtherwise(picture, pixels, behind, colour); drawn.isValid()) {
                    colour = drawn;
                    ratio = contrast(drawn, behind);
                }
            }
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
