#pragma once

#include <QDialog>
#include <functional>

#include "watermark/engine/txtpreset.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class QSpinBox;
class TAlignSelector;
class TMyLabel;

// "Edit / add preset": every field of a text style, sent live to the page while it is edited,
// and saved under a name as a preset.
class TTxtPresetDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTxtPresetDlg(QWidget* parent = nullptr);

    const TTxtPreset* Source = nullptr;
    std::function<void(const TTxtPreset&)> OnPresetChanged;
    // How a colour is picked and how a failed save is reported; dialogs unless replaced.
    std::function<QColor(const QColor& start)> PickColor;
    std::function<void(const QString& message)> ReportError;
    QString PresetFile;  // where presets are saved; the data folder's file unless set

    void LoadControls(const TTxtPreset& p);
    TTxtPreset ReadControls() const;
    void NotifyChange();
    bool Live() const { return FLive; }

    QLineEdit* EB_WTMText = nullptr;
    TMyLabel* link_AddSpecChars = nullptr;
    QLineEdit* EB_DateFormat = nullptr;  // how {date} is written
    QComboBox* CB_FontName = nullptr;
    // Under the name, when the style's face is not installed: the face the text is drawn in.
    TMyLabel* label_FontInUse = nullptr;
    QComboBox* CB_FontSize = nullptr;
    TMyLabel* bt_Bold = nullptr;
    TMyLabel* bt_Italic = nullptr;
    TMyLabel* bt_Underline = nullptr;
    TMyLabel* label_FontColor = nullptr;
    QCheckBox* CB_AutoContrast = nullptr;  // black or white by the photo
    QSlider* TB_FontOpacity = nullptr;
    TMyLabel* label_FontOpacityValue = nullptr;  // the slider's value in percent
    QLineEdit* EB_BackWidth = nullptr;
    QCheckBox* CB_StretchBackWidth = nullptr;
    QCheckBox* CB_BWAuto = nullptr;
    QLineEdit* EB_BackHeight = nullptr;
    QLineEdit* EB_BackRoundness = nullptr;
    TMyLabel* label_BackColor = nullptr;
    QSlider* TB_BackOpacity = nullptr;
    TMyLabel* label_BackOpacityValue = nullptr;
    TAlignSelector* TxtAlignSelector = nullptr;
    QLineEdit* EB_OffsX = nullptr;
    QLineEdit* EB_OffsY = nullptr;
    QCheckBox* CB_Shadow = nullptr;
    TMyLabel* label_ShadowColor = nullptr;
    QSlider* TB_ShadowOpacity = nullptr;
    TMyLabel* label_ShadowOpacityValue = nullptr;
    QSpinBox* SE_ShadowOffsX = nullptr;
    QSpinBox* SE_ShadowOffsY = nullptr;
    QSpinBox* SE_ShadowBlur = nullptr;
    QSpinBox* SE_OutlineWidth = nullptr;
    TMyLabel* label_OutlineColor = nullptr;
    QLineEdit* EB_PresetName = nullptr;
    TMyLabel* bt_Cancel = nullptr;
    TMyLabel* bt_Save = nullptr;

    void bt_SaveClick();
    void bt_FontFlagClick(TMyLabel* toggle);
    void label_ColorClick(TMyLabel* swatch);
    void link_AddSpecCharsClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTextAndFont();
    void BuildBackground();
    void BuildAlignment();
    void BuildShadowAndOutline();
    QLayout* LayOutShadowAndOutline();
    void BuildBottomBar();
    void LayOut();
    void ConnectControls();
    void PresetChanged();
    void EB_NumChange();
    void SetToggle(TMyLabel* toggle, bool on);
    void SetSwatch(TMyLabel* swatch, const QColor& colour);
    void StretchChanged();
    void ShowFontInUse();
    void ShadowChanged();

    bool FLive = false;
    QString FOpenedFontName;  // the font name of the style last loaded
};
