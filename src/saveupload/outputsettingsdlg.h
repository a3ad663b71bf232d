#pragma once

#include <QDialog>
#include <vector>

#include "imaging/outputsettings.h"
#include "saveupload/engine/outputsettingsfile.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

// The controls of one destination's settings: one tab of the dialog.
struct TOutputControls {
    QComboBox* CB_Metadata = nullptr;  // all, copyright and contact only, none
    QCheckBox* CB_RemoveLocation = nullptr;
    QCheckBox* CB_RemoveSerials = nullptr;
    QRadioButton* RB_ConvertSrgb = nullptr;
    QRadioButton* RB_KeepProfile = nullptr;
    QComboBox* CB_Size = nullptr;                // in the order of imaging::TSizeMode
    QStackedWidget* panel_SizeValues = nullptr;  // what the chosen size takes
    QSpinBox* EB_Edge = nullptr;
    QSpinBox* EB_Width = nullptr;
    QSpinBox* EB_Height = nullptr;
    QDoubleSpinBox* EB_Megapixels = nullptr;
    QCheckBox* CB_DontEnlarge = nullptr;
    QComboBox* CB_Sharpen = nullptr;  // in the order of imaging::TSharpen
    QCheckBox* CB_LimitSize = nullptr;
    QSpinBox* EB_LimitKB = nullptr;
    QLabel* label_QualityFloor = nullptr;
    QSpinBox* EB_QualityFloor = nullptr;
    QComboBox* CB_Progressive = nullptr;  // in the order of imaging::TProgressive
};

// "Output settings": what the photos take on their way out, for the save to disk and for the
// upload each (a tab each), and the credits both write into the photos. OK keeps what the
// controls show; Cancel and Escape change nothing. Everything inside scrolls, so that the
// dialog stays whole on a small or magnified screen.
class TOutputSettingsDlg : public QDialog {
    Q_OBJECT
public:
    TOutputSettingsDlg(const imaging::TOutputSettings& save, const imaging::TOutputSettings& upload,
                       QWidget* parent = nullptr);

    // The destination's settings as the controls hold them, with the credits of the form.
    imaging::TOutputSettings Settings(TOutputFor destination) const;
    // Brings the destination's tab to the front.
    void ShowDestination(TOutputFor destination);
    TOutputFor ShownDestination() const;

    TOutputControls& Controls(TOutputFor destination) {
        return destination == TOutputFor::Save ? FSave : FUpload;
    }

    QTabWidget* tab_For = nullptr;
    QLineEdit* EB_Artist = nullptr;
    QLineEdit* EB_Copyright = nullptr;
    QLineEdit* EB_Credit = nullptr;
    QLineEdit* EB_Contact = nullptr;
    QLabel* label_CreditsHint = nullptr;
    QPushButton* bt_OK = nullptr;
    QPushButton* bt_Cancel = nullptr;
    // All that scrolls: the tabs and the credits.
    QScrollArea* panel_Scroll = nullptr;
    QWidget* panel_Body = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* BuildDestination(TOutputControls& c);
    QLayout* BuildMetadata(QWidget* page, TOutputControls& c);
    QLayout* BuildColour(QWidget* page, TOutputControls& c);
    QLayout* BuildSize(QWidget* page, TOutputControls& c);
    QWidget* BuildSizeValues(QWidget* page, TOutputControls& c);
    QLayout* BuildFileSize(QWidget* page, TOutputControls& c);
    QWidget* BuildCredits();
    void ConnectDestination(TOutputControls& c);
    static void Show(TOutputControls& c, const imaging::TOutputSettings& s);
    static void FollowChoices(TOutputControls& c);
    void ShowCredits(const imaging::TMetadataSettings& credits);
    void FitScreen();
    // Two columns side by side, or one under the other.
    void SetColumns(bool wide);

    TOutputControls FSave;
    TOutputControls FUpload;
    std::vector<QBoxLayout*> FColumns;  // what goes under each other on a narrow screen
    int FWideWidth = 0;                 // what the dialog needs for two columns
};
