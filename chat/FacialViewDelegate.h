#pragma once

#include <QString>

// What the face grid reports; every report is optional.
class FacialViewDelegate {
public:
    virtual ~FacialViewDelegate() = default;
    virtual void selectedFacialView(const QString &face) { Q_UNUSED(face); }
    // The delete key; the text is always empty.
    virtual void deleteSelected(const QString &text) { Q_UNUSED(text); }
    virtual void sendFace() {}
};

// What the input bar implements for the face panel.
class DXFaceDelegate : public FacialViewDelegate {
public:
    using FacialViewDelegate::selectedFacialView;
    virtual void selectedFacialView(const QString &face, bool isDelete) = 0;
    void sendFace() override = 0;
};
