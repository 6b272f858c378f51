#pragma once

#include "core/ImagePickerDelegate.h"
#include "core/SetCityControllerDelegate.h"
#include "core/ShowCustomViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class DatePopup;
class EMTextView;
class QLineEdit;

// One cooperation application: a scrolling form of labelled fields, list pickers, a date
// pop-up, a city, photo slots that upload as soon as a photo is picked, an agreement box with
// its page, and one submission that checks the fields in order and sends a single request.
// A form is data: its subclass describes its fields (in check order), pickers, request and
// messages, and adds code only where the form has behaviour of its own.
class Coop_ApplyForm : public ViewController,
                       public ShowCustomViewDelegate,
                       public ImagePickerDelegate,
                       public SetCityControllerDelegate {
    Q_OBJECT
public:
    // How a field is filled.
    enum class Input {
        Typing,    // a text field
        Picker,    // a text field under a list-picker button
        Birthday,  // a text field under the date pop-up; shows the age, keeps the date
        Day,       // a text field under the date pop-up; shows the date
        City,      // a text field under the city picker; shows the city's name
        TextView,  // a text view with a grey placeholder
        Photo,     // a photo slot
        Own,       // a row the form builds itself (ownRow), or only a check
    };

    struct Field {
        QString name;   // object name of its view, and the key of its kept value
        QString label;
        Input input = Input::Typing;
        int tag = 0;    // text fields and photo slots
        Qt::InputMethodHints keyboard = Qt::ImhNone;
        QString prompt; // shown when the field is missing; empty: never required
        QString hint;   // the placeholder
        int section = 1; // tag of the block the row stands in
        int picker = 0;  // Picker: the list's tag when it is not the field's own
        // Replaces the plain check (text not empty, slot uploaded, ...).
        std::function<bool()> passes;
    };

    struct Picker {
        int tag = 0;
        QString field; // the field it fills
        QString title;
        QStringList items;
        bool preselect = false; // the kept row is marked when the list opens
    };

    struct Agreement {
        QString title;
        QString page;
    };

    using Value = std::function<QString()>;
    struct RequestKey {
        QString key;
        Value value;
    };

    struct Form {
        QString title;
        QList<Field> fields;
        QList<Picker> pickers;
        // Start values of kept choices (row indices as text) and shown texts, by field name.
        QHash<QString, QString> kept;
        QHash<QString, QString> texts;
        std::optional<Agreement> agreement;
        QString path;
        QList<RequestKey> request;
        QString success;
        // The console line the request is logged with, redacted; empty: not logged.
        QString requestLog;
    };

    static constexpr int kPhotoSheetTag = 1001;
    static const QString kAgreementPrompt; // "请选择勾选服务条款"

    explicit Coop_ApplyForm(QObject *parent = nullptr);
    ~Coop_ApplyForm() override;

    const Form &form() const { return m_form; }

    // What the member does, also for tests.
    void pickerButtonClick(int pickerTag);
    void dateButtonClick(const QString &field);
    void cityButtonClick(const QString &field);
    void slotButtonClick(int slotTag);
    void xieyiButtonClick();      // toggles the agreement box
    void xieyiPageButtonClick();  // opens the agreement page
    void submitButtonClick();
    void backPage();

    void callBackShowCustomViewSelectItems(const QString &selectItems) override;
    void SetCityCallBackGetCity(const QVariantMap &city, const QVariantMap &province) override;
    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override;
    static bool isCameraAvailable();
    // Uploads the photo picked for `slotTag`; its answer fills that slot only.
    void saveImage(const QImage &image, int slotTag);

    // Read by tests and by the forms' own code.
    QLineEdit *field(const QString &name) const;
    EMTextView *textView(const QString &name) const;
    QPushButton *slotButton(int slotTag) const;
    QPushButton *submitButton() const { return m_submitButton; }
    QPushButton *agreementBox() const { return m_agreementBox; }
    QPushButton *agreementLink() const { return m_agreementLink; }
    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *contentView() const { return m_content; }
    QWidget *section(int tag) const;
    DatePopup *datePopup() const { return m_datePopup; }
    bool isAgreed() const { return m_agreed; }
    QString kept(const QString &name) const { return m_kept.value(name); }
    QString slotPath(int slotTag) const { return m_paths.value(slotTag); }
    QStringList pickerItems(int pickerTag) const;
    QVariantMap cityInfo() const { return m_city; }
    QVariantMap provinceInfo() const { return m_province; }
    // Whether typing into the field with that tag is allowed (not under a picker).
    bool textFieldShouldBeginEditing(int tag) const;
    // The request the submission would send now.
    QVariantMap requestParameters() const;

protected:
    // The subclass's constructor describes the form.
    void setForm(Form form) { m_form = std::move(form); }
    Picker *picker(int tag);
    void setPickerItems(int tag, const QStringList &items);
    // The list picker for `tag`, unless its list is empty.
    void showPicker(int tag);
    // Request values.
    Value text(const QString &name) const;
    Value keptValue(const QString &name) const;
    Value itemAtKept(int pickerTag, const QString &name) const;
    Value path(int slotTag) const;
    Value cityId() const;
    Value provinceId() const;
    bool fieldPasses(const Field &field) const;

    void viewDidLoad() override;
    void didClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Hooks of forms with their own behaviour.
    virtual QWidget *ownRow(const Field &field, QWidget *section, int width);
    virtual void openPicker(int tag) { showPicker(tag); }
    // Date bounds for `field`; an invalid date leaves that side open. Default: none after today.
    virtual void dateBounds(const QString &field, QDate *minimum, QDate *maximum) const;
    // The form's own start (after the frame is built).
    virtual void formDidLoad() {}
    bool isClosed() const { return m_closed; }
    // Moves every block whose tag is at least `fromTag` down by `dy`, and grows the content.
    void growSection(int tag, int dy);

private:
    void buildForm();
    QWidget *makeSection(int tag, QWidget *content);
    int addFieldRow(const Field &field, QWidget *section, int y, int width);
    int addPhotoRow(const QList<const Field *> &group, QWidget *section, int y, int width);
    int addAgreementRow(QWidget *section, int y, int width);
    void styleTwoLevelsIn();
    void layOutSections();
    void uploadHeadImage();
    void openImagePicker(bool camera);
    void dateChosen(const QDate &date);
    void showAgreementBox();

    Form m_form;
    QHash<QString, QString> m_kept;
    QHash<int, QString> m_paths;
    QVariantMap m_city;
    QVariantMap m_province;
    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_submitView;
    QPointer<QPushButton> m_submitButton;
    QPointer<QPushButton> m_agreementBox;
    QPointer<QPushButton> m_agreementLink;
    DatePopup *m_datePopup = nullptr;
    QString m_dateField;
    QString m_cityField;
    int m_selectImageButtonTag = 0;
    bool m_agreed = true;
    bool m_submitting = false;
    bool m_closed = false;
};
