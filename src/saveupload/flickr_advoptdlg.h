#pragma once

#include <QDialog>

#include "saveupload/engine/uploadoptions.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class TMyLabel;

// "More Flickr options": who may see the photos, their safety level, content type and
// whether they are hidden from public site areas. The account's defaults are marked.
class TFlickrAdvOptDialog : public QDialog {
    Q_OBJECT
public:
    TFlickrAdvOptDialog(const TFlickrUploadOptions& defaults, TFlickrUploadOptions& values,
                        QWidget* parent = nullptr);

    TFlickrUploadOptions& Values;
    const TFlickrUploadOptions& Defaults;

    TMyLabel* label_Top = nullptr;
    TMyLabel* label_WhoSeePhoto = nullptr;
    QRadioButton* RB_OnlyYou = nullptr;
    QCheckBox* CB_Friends = nullptr;
    QCheckBox* CB_Family = nullptr;
    QRadioButton* RB_Anyone = nullptr;
    TMyLabel* label_SafetyLevel = nullptr;
    QComboBox* CB_SafetyLevel = nullptr;
    TMyLabel* label_ContentType = nullptr;
    QComboBox* CB_ContentType = nullptr;
    TMyLabel* label_HidePublic = nullptr;
    QComboBox* CB_HidePublic = nullptr;
    TMyLabel* label_Default = nullptr;
    TMyLabel* bt_Apply = nullptr;
    TMyLabel* bt_Cancel = nullptr;

    void RB_AnyoneClick();
    void RB_OnlyYouClick();
    void bt_ApplyClick();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormShow();
};
