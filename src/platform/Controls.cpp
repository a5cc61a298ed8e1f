#include "platform/Controls.h"
#include "platform/Application.h"
#include "platform/Internal.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QValidator>

#include <map>
#include <optional>
#include <tuple>

namespace plat {

using detail::fromQt;
using detail::toQt;

namespace detail {

// Draws a picture; one whose transparency flag is set shows no white.
void drawPicture(QPainter& painter, const QPoint& at, const Picture& picture)
{
    if (!picture.transparent()) {
        painter.drawImage(at, picture.image());
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(picture.image());
    pixmap.setMask(
        QBitmap::fromImage(picture.image().createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor)));
    painter.drawPixmap(at, pixmap);
}

EventArgs keyArgs(const QKeyEvent& e)
{
    EventArgs a;
    a.key = fromQt(e.text());
    a.code = a.key.empty() ? e.key() : e.text().at(0).unicode();
    return a;
}

// A modifier pressed alone is no key of its own: it only changes the next
// one (the Ctrl of Ctrl+Q must not close a window that closes at any key).
bool isModifierKey(const QKeyEvent& e)
{
    switch (e.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace detail

namespace {

// An image well or a canvas: shows one picture and nothing else, so a
// canvas without a backdrop is see-through.
class PictureView : public QWidget {
public:
    PictureView(QWidget* parent, bool centred) : QWidget(parent), centred_(centred)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
    }
    void setPicture(PicturePtr p)
    {
        picture_ = std::move(p);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!picture_)
            return;
        QPainter painter(this);
        QPoint at(0, 0);
        if (centred_)
            at = QPoint((width() - picture_->width()) / 2, (height() - picture_->height()) / 2);
        detail::drawPicture(painter, at, *picture_);
    }

private:
    bool centred_;
    PicturePtr picture_;
};

// Qt reads "&" in a caption as a mnemonic marker; ours shows it as itself.
QString plainCaption(QString caption)
{
    return caption.replace('&', QStringLiteral("&&"));
}

Qt::Alignment qtAlign(Align a)
{
    switch (a) {
    case Align::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Default:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QColor qtColor(Color c)
{
    return QColor(c.r, c.g, c.b);
}

} // namespace

// Everything a control keeps besides the header's fields.
struct Control::Bindings : public QObject {
    Control* owner = nullptr;
    std::map<std::string, Handler> handlers;
    QPointer<QWidget> widget;
    std::string helpTag;
    bool visible = true;
    bool enabled = true;
    bool acceptTabs = false;
    std::optional<int> tabIndex;

    // Translates the widget's input into the framework's events. Handlers
    // run before the widget's own handling; MouseDown and KeyDown handlers
    // that return true swallow the input.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != widget)
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            EventArgs a;
            a.x = int(me->position().x());
            a.y = int(me->position().y());
            return owner->raise("MouseDown", a);
        }
        case QEvent::Enter:
            owner->raise("MouseEnter");
            return false;
        case QEvent::FocusIn:
            owner->raise("GotFocus");
            return false;
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(e);
            if (detail::isModifierKey(*ke))
                return false;
            if (owner->raise("KeyDown", detail::keyArgs(*ke)))
                return true;
            if (acceptTabs && ke->key() == Qt::Key_Tab) {
                if (auto* edit = qobject_cast<QLineEdit*>(widget.data())) {
                    edit->insert(QStringLiteral("\t"));
                    return true;
                }
            }
            return false;
        }
        default:
            return false;
        }
    }
};

Control::Control(Window& w, std::string name, ControlKind kind, QWidget* widget)
    : window_(&w), name_(std::move(name)), kind_(kind), widget_(widget),
      bindings_(std::make_unique<Bindings>())
{
    bindings_->owner = this;
    bindings_->widget = widget;
    if (widget) {
        widget->setObjectName(toQt(name_));
        widget->installEventFilter(bindings_.get());
        widget->show(); // shown with its window unless made invisible
    }
}

Control::~Control()
{
    if (bindings_->widget) {
        bindings_->widget->removeEventFilter(bindings_.get());
        delete bindings_->widget.data();
    }
}

void Control::apply(const Props& p)
{
    if (p.visible)
        setVisible(*p.visible);
    if (p.enabled)
        setEnabled(*p.enabled);
    if (p.helpTag) {
        bindings_->helpTag = *p.helpTag;
        if (widget_) {
            // A tooltip that looks like markup would be read as markup.
            const QString tip = toQt(*p.helpTag);
            widget_->setToolTip(Qt::mightBeRichText(tip) ? "<qt>" + tip.toHtmlEscaped() + "</qt>" : tip);
        }
    }
    if (!widget_)
        return;
    if (p.parent) {
        Control* parent = window_->find(*p.parent);
        if (parent && parent->widget() && parent->widget() != widget_) {
            const QPoint at(left(), top());
            widget_->setParent(parent->widget());
            widget_->move(at - parent->widget()->mapTo(window_->widget(), QPoint(0, 0)));
            widget_->setVisible(bindings_->visible);
        }
    }
    if (p.left || p.top || p.width || p.height) {
        const QPoint offset = widget_->parentWidget() && widget_->parentWidget() != window_->widget()
                                  ? widget_->parentWidget()->mapTo(window_->widget(), QPoint(0, 0))
                                  : QPoint(0, 0);
        widget_->setGeometry(p.left.value_or(left()) - offset.x(), p.top.value_or(top()) - offset.y(),
                             p.width.value_or(width()), p.height.value_or(height()));
    }
    if (p.font || p.fontSize || p.bold || p.italic || p.underline) {
        QFont f = widget_->font();
        if (p.font)
            f.setFamily(p.font->empty() || *p.font == "System" ? QApplication::font().family()
                                                               : toQt(*p.font));
        if (p.fontSize) {
            // Sizes are pixels, as on the screens the layouts were drawn for.
            if (*p.fontSize > 0)
                f.setPixelSize(*p.fontSize);
            else
                f.setPointSizeF(QApplication::font().pointSizeF());
        }
        if (p.bold)
            f.setBold(*p.bold);
        if (p.italic)
            f.setItalic(*p.italic);
        if (p.underline)
            f.setUnderline(*p.underline);
        widget_->setFont(f);
    }
    if (p.textColor || p.backColor) {
        QPalette pal = widget_->palette();
        if (p.textColor) {
            for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                pal.setColor(role, qtColor(*p.textColor));
        }
        if (p.backColor) {
            for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
                pal.setColor(role, qtColor(*p.backColor));
            widget_->setAutoFillBackground(true);
        }
        widget_->setPalette(pal);
    }
    if (p.acceptFocus)
        widget_->setFocusPolicy(*p.acceptFocus ? Qt::StrongFocus : Qt::NoFocus);
    if (p.acceptTabs)
        bindings_->acceptTabs = *p.acceptTabs;
    if (p.tabIndex)
        bindings_->tabIndex = *p.tabIndex;
}

std::optional<int> Control::tabIndex() const
{
    return bindings_->tabIndex;
}

bool Control::visible() const
{
    return bindings_->visible;
}

void Control::setVisible(bool on)
{
    bindings_->visible = on;
    if (widget_)
        widget_->setVisible(on);
}

bool Control::enabled() const
{
    return bindings_->enabled;
}

void Control::setEnabled(bool on)
{
    bindings_->enabled = on;
    if (widget_)
        widget_->setEnabled(on);
}

int Control::left() const
{
    return widget_ ? widget_->mapTo(window_->widget(), QPoint(0, 0)).x() : 0;
}

int Control::top() const
{
    return widget_ ? widget_->mapTo(window_->widget(), QPoint(0, 0)).y() : 0;
}

int Control::width() const
{
    return widget_ ? widget_->width() : 0;
}
int Control::height() const
{
    return widget_ ? widget_->height() : 0;
}
std::string Control::helpTag() const
{
    return bindings_->helpTag;
}

void Control::setCursor(Cursor c)
{
    cursor_ = c;
    if (!widget_)
        return;
    switch (c) {
    case Cursor::Standard:
        widget_->unsetCursor();
        break;
    case Cursor::Arrow:
        widget_->setCursor(Qt::ArrowCursor);
        break;
    case Cursor::PointingFinger:
        widget_->setCursor(Qt::PointingHandCursor);
        break;
    }
}

void Control::setFocus()
{
    if (widget_)
        widget_->setFocus(Qt::OtherFocusReason);
}

bool Control::hasFocus() const
{
    // The window's focus child, whether or not the window is active.
    return widget_ && widget_->window()->focusWidget() == widget_;
}

void Control::bind(const std::string& event, Handler h)
{
    bindings_->handlers[event] = std::move(h);
}

bool Control::isBound(const std::string& event) const
{
    return bindings_->handlers.count(event) != 0;
}

bool Control::raise(const std::string& event, const EventArgs& args)
{
    auto it = bindings_->handlers.find(event);
    if (it == bindings_->handlers.end() || !it->second)
        return false;
    // The handler may rebind or destroy things; run a copy.
    Handler h = it->second;
    try {
        return h(args);
    } catch (const std::exception& e) {
        reportUnhandled(e);
    } catch (...) {
        reportUnhandled(std::runtime_error("unknown exception"));
    }
    return false;
}

// ---- Text fields and static texts ----

namespace {

// The design font narrowed, keeping its size, until `text` fits in `room`
// pixels or the font is as narrow as it may go.
QFont narrowedToFit(QFont f, const QString& text, int room)
{
    for (int stretch = 100; stretch > 60 && QFontMetrics(f).horizontalAdvance(text) > room;) {
        stretch -= 4;
        f.setStretch(stretch);
    }
    return f;
}

// The text, or where it is wider than `room` its beginning and an ellipsis.
// Where only a part may be cut (`count` characters from `from`), that part is
// shortened at its end and the words around it stay whole, as long as they
// leave room for an ellipsis.
QString elidedToFit(const QFontMetrics& metrics, const QString& text, int room, qsizetype from = 0,
                    qsizetype count = -1)
{
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    const QString part = text.mid(from, count);
    if (part.size() < text.size()) {
        const QString lead = text.left(from);
        const QString tail = text.mid(from + part.size());
        const int least = metrics.horizontalAdvance(QChar(0x2026));
        // Kerning across the joins may cost a pixel or two.
        for (int left = room - metrics.horizontalAdvance(lead) - metrics.horizontalAdvance(tail);
             left >= least && !part.isEmpty(); left -= 2) {
            const QString shown = lead + metrics.elidedText(part, Qt::ElideRight, left) + tail;
            if (metrics.horizontalAdvance(shown) <= room)
                return shown;
        }
    }
    return metrics.elidedText(text, Qt::ElideRight, room);
}

// The line edit cuts a text at its length limit by UTF-16 units, which can
// split a character made of two; the half left would be kept as "?". Any
// such half is dropped, so the cut falls before that character.
class WholeCharacters : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& text, int& cursor) const override
    {
        for (qsizetype i = 0; i < text.size();) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                i += 2;
            } else if (text[i].isSurrogate()) {
                text.remove(i, 1);
                if (cursor > i)
                    --cursor;
            } else {
                ++i;
            }
        }
        return Acceptable;
    }
};

// A field that cannot be typed into shows the beginning of its text: where
// the design font is too wide (fonts differ between desktops) it is
// narrowed, keeping its size, and where that is not enough the end is cut
// with an ellipsis. The text itself stays whole.
class FittingLineEdit : public QLineEdit {
public:
    explicit FittingLineEdit(QWidget* parent) : QLineEdit(parent) { setValidator(new WholeCharacters(this)); }

    void setDesignFont(const QFont& f)
    {
        design_ = f;
        refit();
    }
    void setFitsWhileUnfocused(bool on)
    {
        fitsWhileUnfocused_ = on;
        refit();
    }
    void refit()
    {
        if (!design_)
            return;
        setFont(fitted() ? narrowedToFit(*design_, text(), textRect().width()) : *design_);
        update();
    }
    QString shownText() const
    {
        if (!fitted() || echoMode() != Normal)
            return text();
        return elidedToFit(fontMetrics(), text(), textRect().width());
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const QString shown = shownText();
        if (shown == text()) {
            QLineEdit::paintEvent(e);
            return;
        }
        QPainter painter(this);
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(textRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())), shown);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        refit();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        refit();
    }

private:
    // While the user may type into it, it behaves as a plain line edit.
    bool fitted() const { return isReadOnly() || (fitsWhileUnfocused_ && !hasFocus()); }
    // Where the line edit draws its text.
    QRect textRect() const
    {
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
        return r.marginsRemoved(textMargins()).adjusted(2, 1, -2, -1);
    }

    std::optional<QFont> design_;
    bool fitsWhileUnfocused_ = false;
};

FittingLineEdit* lineEdit(const Control& c)
{
    return static_cast<FittingLineEdit*>(c.widget());
}

} // namespace

TextField::TextField(Window& w, std::string name)
    : Control(w, std::move(name), ControlKind::TextField, new FittingLineEdit(w.widget()))
{
    auto* edit = lineEdit(*this);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString& now) {
        text_ = fromQt(now);
        raise("TextChange");
    });
}

std::string TextField::text() const
{
    return text_;
}

void TextField::setText(const std::string& t)
{
    auto* edit = lineEdit(*this);
    const QString text = toQt(t);
    // The game writes most of its state fields again with what they hold;
    // where that would leave the field exactly as it is (no selection to
    // clear, caret already at the end, nothing to undo), it skips the text
    // layout and the fitting.
    if (text == edit->text() && !edit->hasSelectedText() && edit->cursorPosition() == text.size() &&
        !edit->isUndoAvailable() && !edit->isRedoAvailable())
        return;
    edit->setText(text);
    edit->refit();
}

std::string TextField::shownText() const
{
    return fromQt(lineEdit(*this)->shownText());
}

void TextField::selectAll()
{
    lineEdit(*this)->selectAll();
}

void TextField::apply(const Props& p)
{
    Control::apply(p);
    auto* edit = lineEdit(*this);
    if (p.text)
        edit->setText(toQt(*p.text));
    if (p.readOnly)
        edit->setReadOnly(*p.readOnly);
    if (p.fitText)
        edit->setFitsWhileUnfocused(*p.fitText);
    if (p.border)
        edit->setFrame(*p.border);
    if ((p.border || p.backColor) && edit->hasFrame() &&
        edit->palette().color(QPalette::Base).lightness() < 64) {
        // The style draws the border a shade darker than the window colour,
        // which on a black field would not show.
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Window, QColor(0xb0, 0xb0, 0xb0));
        edit->setPalette(pal);
    }
    if (p.password)
        edit->setEchoMode(*p.password ? QLineEdit::Password : QLineEdit::Normal);
    if (p.limitText)
        edit->setMaxLength(*p.limitText > 0 ? *p.limitText : kMaxFieldChars);
    if (p.alignment)
        edit->setAlignment(qtAlign(*p.alignment));
    if (p.font || p.fontSize || p.bold || p.italic || p.underline)
        edit->setDesignFont(edit->font());
    edit->refit();
}

StaticText::StaticText(Window& w, std::string name)
    : Control(w, std::move(name), ControlKind::StaticText, new QLabel(w.widget()))
{
    auto* label = static_cast<QLabel*>(widget());
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

std::string StaticText::text() const
{
    return fromQt(static_cast<QLabel*>(widget())->text());
}

void StaticText::setText(const std::string& t)
{
    static_cast<QLabel*>(widget())->setText(toQt(t));
}

void StaticText::apply(const Props& p)
{
    Control::apply(p);
    if (p.text)
        setText(*p.text);
    if (p.multiline)
        static_cast<QLabel*>(widget())->setWordWrap(*p.multiline);
    if (p.alignment) {
        auto* label = static_cast<QLabel*>(widget());
        label->setAlignment((qtAlign(*p.alignment) & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    }
}

// ---- Buttons ----

namespace {

// A caption too long for its button shows its beginning: the design font
// narrowed, keeping its size, and where that is not enough the end cut with
// an ellipsis; or, where only a part of it may be cut, that part.
class FittingButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    void setCaption(const QString& c, qsizetype cutFrom = 0, qsizetype cutCount = -1)
    {
        caption_ = c;
        cutFrom_ = cutFrom;
        cutCount_ = cutCount;
        refit();
    }
    void setDesignFont(const QFont& f)
    {
        design_ = f;
        refit();
    }
    const QString& shown() const { return shown_; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QPushButton::resizeEvent(e);
        refit();
    }

private:
    void refit()
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width() - 4;
        // A caption fits the same way each time in the same room and font:
        // the status line comes back to a few captions, each measured once.
        const QFont base = design_ ? *design_ : font();
        if (room != fitRoom_ || base != fitBase_ || fits_.size() >= kFitsKept) {
            fits_.clear();
            fitRoom_ = room;
            fitBase_ = base;
        }
        const FitKey key{caption_, cutFrom_, cutCount_};
        auto fit = fits_.find(key);
        if (fit == fits_.end()) {
            const QFont f = design_ ? narrowedToFit(*design_, caption_, room) : base;
            fit = fits_.emplace(key, Fit{f, elidedToFit(QFontMetrics(f), caption_, room, cutFrom_, cutCount_)})
                      .first;
        }
        if (design_)
            setFont(fit->second.font);
        shown_ = fit->second.shown;
        setText(plainCaption(shown_));
    }

    struct Fit {
        QFont font;
        QString shown;
    };
    using FitKey = std::tuple<QString, qsizetype, qsizetype>;
    static constexpr std::size_t kFitsKept = 64;

    QString caption_;
    qsizetype cutFrom_ = 0;
    qsizetype cutCount_ = -1;
    QString shown_;
    std::optional<QFont> design_;
    std::map<FitKey, Fit> fits_;
    int fitRoom_ = -1;
    QFont fitBase_;
};

} // namespace

Button::Button(Window& w, std::string name, ControlKind kind)
    : Control(w, std::move(name), kind, new FittingButton(w.widget()))
{
    auto* button = static_cast<QPushButton*>(widget());
    // The default flag triggers nothing: no Return key, no auto default.
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] { raise("Action"); });
}

std::string Button::caption() const
{
    return caption_;
}

void Button::setCaption(const std::string& c)
{
    caption_ = c;
    static_cast<FittingButton*>(widget())->setCaption(toQt(c));
}

void Button::setCaption(const std::string& lead, const std::string& cuttable, const std::string& tail)
{
    caption_ = lead + cuttable + tail;
    const QString qlead = toQt(lead);
    const QString qcuttable = toQt(cuttable);
    static_cast<FittingButton*>(widget())->setCaption(qlead + qcuttable + toQt(tail), qlead.size(), qcuttable.size());
}

std::string Button::shownCaption() const
{
    return fromQt(static_cast<FittingButton*>(widget())->shown());
}

bool Button::isDefault() const
{
    return isDefault_;
}

void Button::apply(const Props& p)
{
    Control::apply(p);
    if (p.font || p.fontSize || p.bold || p.italic || p.underline)
        static_cast<FittingButton*>(widget())->setDesignFont(widget()->font());
    if (p.text)
        setCaption(*p.text);
    if (p.isDefault)
        isDefault_ = *p.isDefault;
}

PushButton::PushButton(Window& w, std::string name) : Button(w, std::move(name), ControlKind::PushButton) {}

BevelButton::BevelButton(Window& w, std::string name) : Button(w, std::move(name), ControlKind::BevelButton)
{
}

// ---- Check boxes ----

CheckBox::CheckBox(Window& w, std::string name)
    : Control(w, std::move(name), ControlKind::CheckBox, new QCheckBox(w.widget()))
{
    auto* box = static_cast<QCheckBox*>(widget());
    QObject::connect(box, &QCheckBox::toggled, box, [this] { raise("Action"); });
}

bool CheckBox::value() const
{
    return static_cast<QCheckBox*>(widget())->isChecked();
}

void CheckBox::setValue(bool on)
{
    static_cast<QCheckBox*>(widget())->setChecked(on);
}

std::string CheckBox::caption() const
{
    return caption_;
}

void CheckBox::apply(const Props& p)
{
    Control::apply(p);
    if (p.text) {
        caption_ = *p.text;
        static_cast<QCheckBox*>(widget())->setText(plainCaption(toQt(*p.text)));
    }
    if (p.value)
        setValue(*p.value);
}

// ---- Pictures ----

ImageWell::ImageWell(Window& w, std::string name)
    : Control(w, std::move(name), ControlKind::ImageWell, new PictureView(w.widget(), true))
{
}

void ImageWell::setPicture(PicturePtr p)
{
    picture_ = p;
    static_cast<PictureView*>(widget())->setPicture(std::move(p));
}

Canvas::Canvas(Window& w, std::string name)
    : Control(w, std::move(name), ControlKind::Canvas, new PictureView(w.widget(), false))
{
    widget()->setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(PicturePtr p)
{
    backdrop_ = p;
    static_cast<PictureView*>(widget())->setPicture(std::move(p));
}

void Canvas::apply(const Props& p)
{
    Control::apply(p);
    if (p.backdrop)
        setBackdrop(*p.backdrop);
}

// ---- Note player and timer ----

NotePlayer::NotePlayer(Window& w, std::string name)
    : Control(w, std::move(name), ControlKind::NotePlayer, nullptr)
{
}

void NotePlayer::playNote(int note, int velocity)
{
    if (auto& audio = services().audio)
        audio->playNote(instrument_, note, velocity);
}

void NotePlayer::apply(const Props& p)
{
    Control::apply(p);
    if (p.instrument)
        instrument_ = *p.instrument;
}

Timer::Timer(Window& w, std::string name) : Control(w, std::move(name), ControlKind::Timer, nullptr) {}

Timer::~Timer()
{
    cancel();
}

void Timer::start()
{
    cancel();
    clock_ = services().clock;
    armed_ = true;
    id_ = clock_->schedule(period_, [this] {
        armed_ = false;
        raise("Action");
    });
}

void Timer::cancel()
{
    if (armed_ && clock_)
        clock_->cancel(id_);
    armed_ = false;
}

void Timer::apply(const Props& p)
{
    Control::apply(p);
    if (p.period)
        period_ = *p.period;
}

} // namespace plat
