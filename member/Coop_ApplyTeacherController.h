#pragma once

#include "member/Coop_ApplyForm.h"

#include <QPointer>
#include <QPushButton>

class LocationSource;
struct LocationError;
class QGeoPositionInfo;

// "名师申请": a member applies to be listed as a teacher. Its own: the skills list from the
// server (fetched once, on first use), the identity number of 15 or 18 characters, the
// association choice, and the position of the first fix ("xpoint" the latitude).
class Coop_ApplyTeacherController : public Coop_ApplyForm {
    Q_OBJECT
public:
    static constexpr int kHeadSlot = 230;
    static constexpr int kFrontSlot = 231;
    static constexpr int kBackSlot = 232;
    static constexpr int kSkillsTag = 160;

    explicit Coop_ApplyTeacherController(QObject *parent = nullptr);

    void getGoodCardType();
    void xiehuiClick(bool member);
    bool isAssociationMember() const { return m_member; }
    QString latitude() const { return m_latitude; }
    QString longitude() const { return m_longitude; }
    QPushButton *xiehuiYes() const { return m_yes; }
    QPushButton *xiehuiNo() const { return m_no; }

protected:
    QWidget *ownRow(const Field &field, QWidget *section, int width) override;
    void openPicker(int tag) override;
    void formDidLoad() override;
    void didClose() override;

private:
    void located(const QGeoPositionInfo &fix);
    void locatingFailed(const LocationError &error);
    void showAssociation();

    QPointer<LocationSource> m_locationManager;
    QPointer<QPushButton> m_yes;
    QPointer<QPushButton> m_no;
    QString m_latitude = QStringLiteral("0");
    QString m_longitude = QStringLiteral("0");
    bool m_member = true;
    bool m_skillsReceived = false;
    bool m_fetchingSkills = false;
};
