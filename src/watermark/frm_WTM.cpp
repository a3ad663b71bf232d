#include "watermark/frm_WTM.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "controls/AlignSelector.h"
#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/frm_statbar.h"
#include "controls/modalexec.h"
#include "controls/runguard.h"
#include "controls/uistyle.h"
#include "core/appflags.h"
#include "core/batch.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "watermark/CharPickerDlg.h"
#include "watermark/PreviewView.h"
#include "watermark/TextPresetDlg.h"
#include "watermark/engine/engine.h"

namespace {

const QColor kYellow(255, 255, 203);
const QColor kCream(255, 249, 215);
const QColor kOffGrey(205, 205, 205);
const QColor kRowText(102, 102, 102);
const QColor kSilver(192, 192, 192);
constexpr int kPageFontPx = 11;

// The chequer board shown behind transparent parts of pictures.
QBrush Wallpaper() {
    QPixmap tile(16, 16);
    tile.fill(Qt::white);
    QPainter p(&tile);
    p.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
    p.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
    return QBrush(tile);
}

TMyLabel* TitleBar(QWidget* parent, const QString& caption) {
    auto* label = new TMyLabel(caption, parent);
    label->setFont(Tahoma(12, true));
    label->SetFontColor(Qt::white);
    label->SetColor(kGrey);
    label->SetBorderWidth(0);
    label->SetTextMargin(8);
    label->setFixedHeight(24);
    return label;
}

TMyLabel* Words(QWidget* parent, const QString& caption, bool bold = true) {
    TMyLabel* label = MakeTextLabel(parent, Tahoma(kPageFontPx, bold), kGrey);
    label->SetCaption(caption);
    label->SetAutoSize(true);
    return label;
}

TMyLabel* Link(QWidget* parent, const QString& caption) {
    TMyLabel* link = MakeLink(parent, caption, kPageFontPx, 0);
    link->SetAutoSize(true);
    return link;
}

TMyPanel* Holder(QWidget* parent, const QColor& colour = Qt::white) {
    auto* panel = new TMyPanel(parent);
    panel->SetColor(colour);
    return panel;
}

QSlider* Slider(QWidget* parent, int min, int max, int position, int ticks) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(min, max);
    slider->setValue(position);
    slider->setTickInterval(ticks);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setPageStep(ticks);
    return slider;
}

// A picture glyph for the ends of the size slider.
QPixmap SizeGlyph(int side) {
    QPixmap glyph(side, side);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGrey, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.5, 0.5, side - 1, side - 1));
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    QPolygonF hill;
    hill << QPointF(1, side - 1) << QPointF(side * 0.4, side * 0.45) << QPointF(side - 1, side - 1);
    p.drawPolygon(hill);
    return glyph;
}

// The "+" glyph of "add one more".
QPixmap PlusGlyph() {
    QPixmap glyph(12, 12);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(0, 0, 12, 12));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(6, 3), QPointF(6, 9));
    p.drawLine(QPointF(3, 6), QPointF(9, 6));
    return glyph;
}

// The delete icon drawn at the right of each layer row.
QPixmap DeleteGlyph() {
    QPixmap glyph(14, 14);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(QRectF(0, 0, 14, 14));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
    return glyph;
}

// Draws the layer rows by the page's rules.
class TLayerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect row = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(row, selected ? kSilver : kLightGrey);
        painter->setPen(Qt::white);
        if (index.row() > 0) {
            painter->drawLine(row.topLeft(), row.topRight());
        }
        if (index.row() == index.model()->rowCount() - 1) {
            painter->drawLine(row.bottomLeft(), row.bottomRight());
        }
        // The check box in its column at the left.
        QStyleOptionButton box;
        box.rect = QRect(row.left() + 4, row.top() + (row.height() - 13) / 2, 13, 13);
        box.state = QStyle::State_Enabled |
                    (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                           : QStyle::State_Off);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        // The caption, as far from the row's top as from its left.
        const QRect text = row.adjusted(TLayerListBox::kCheckWidth, 0, 0, 0);
        const QFontMetrics metrics(option.font);
        const int m = (row.height() - metrics.height()) / 2;
        painter->setFont(option.font);
        painter->setPen(kRowText);
        painter->drawText(
            QRect(text.left() + m, row.top() + m, text.width() - m - 24, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        static const QPixmap glyph = DeleteGlyph();
        painter->drawPixmap(row.right() - 20 + (20 - glyph.width()) / 2,
                            row.top() + (row.height() - glyph.height()) / 2, glyph);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TLayerListBox::kRowHeight};
    }
};

}  // namespace

// ---------------------------------------------------------------- the layer list

TLayerListBox::TLayerListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TLayerRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont bold = Tahoma(kPageFontPx + 1, true);
    setFont(bold);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kLightGrey);
    setPalette(pal);
}

void TLayerListBox::AddRow(const QString& caption) {
    auto* item = new QListWidgetItem(caption, this);
    item->setData(Qt::CheckStateRole, Qt::Checked);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

bool TLayerListBox::Checked(int row) const {
    const QListWidgetItem* it = item(row);
    return it && it->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TLayerListBox::SetChecked(int row, bool on) {
    if (QListWidgetItem* it = item(row)) {
        it->setData(Qt::CheckStateRole, on ? Qt::Checked : Qt::Unchecked);
    }
}

void TLayerListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const int row = indexAt(at).row();
    if (event->button() == Qt::LeftButton && row >= 0 && at.x() < kCheckWidth) {
        SetChecked(row, !Checked(row));
        Q_EMIT ClickCheck(row);
    }
}

void TLayerListBox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        Q_EMIT Clicked(event->position().toPoint());
    }
}

void TLayerListBox::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    switch (event->key()) {
        case Qt::Key_Space:
            if (row >= 0) {
                SetChecked(row, !Checked(row));
                Q_EMIT ClickCheck(row);
            }
            return;
        case Qt::Key_Delete:
            // As a click on the selected row's delete icon.
            if (row >= 0) {
                const QRect r = visualItemRect(item(row));
                Q_EMIT Clicked(QPoint(r.right() - 2, r.center().y()));
            }
            return;
        default:
            break;
    }
    QListWidget::keyPressEvent(event);
    if (currentRow() != row) {
        Q_EMIT Clicked(QPoint(-1, -1));
    }
}

// ---------------------------------------------------------------- the picture box

TPicThumb::TPicThumb(QWidget* parent) : QWidget(parent) {
    setFixedSize(80, 80);
}

void TPicThumb::SetPicture(const QImage& picture) {
    FPicture = picture;
    update();
}

void TPicThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Wallpaper());
    if (!FPicture.isNull()) {
        const QSize fit = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, FPicture);
    }
    p.setPen(kOffGrey);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- the page

namespace {

QString ApplyCaption(int selected, int total) {
    if (selected > 0) {
        return selected == 1 ? QStringLiteral("Apply to 1 selected image")
                             : QStringLiteral("Apply to %1 selected images").arg(selected);
    }
    if (total == 1) {
        return QStringLiteral("Apply to the one image");
    }
    return total > 1 ? QStringLiteral("Apply to all %1 images").arg(total)
                     : QStringLiteral("Apply to all images");
}

QString LeftOutNote(const QStringList& captions) {
    if (captions.isEmpty()) {
        return QString();
    }
    const QString names =
        QLatin1Char('"') + captions.join(QStringLiteral("\", \"")) + QLatin1Char('"');
    return captions.size() == 1 ? QStringLiteral(
                                      "%1 has no picture yet and is left out. Choose its picture "
                                      "from your disk.")
                                      .arg(names)
                                : QStringLiteral(
                                      "%1 have no picture yet and are left out. Choose their "
                                      "pictures from your disk.")
                                      .arg(names);
}

QString ReapplyQuestion(int already, int total) {
    if (total == 1) {
        return QStringLiteral(
            "This photo already carries a watermark you applied.\n\n"
            "Apply these layers on top of it?");
    }
    if (already == total) {
        return QStringLiteral(
                   "These %1 photos already carry a watermark you applied.\n\n"
                   "Apply these layers on top of it?")
            .arg(total);
    }
    return QStringLiteral(
               "%1 of these %2 photos already carry a watermark you applied.\n\n"
               "Apply these layers to all %2, on top of it where there is one?")
        .arg(already)
        .arg(total);
}

}  // namespace

TFrame_WTM::TFrame_WTM(TBTConfig& config, TFrame_StatBar& statBar, TBatch& batch, QWidget* parent)
    : TPageFrame(parent),
      FConfig(config),
      FStatBar(statBar),
      FBatch(batch),
      FEngine(std::make_unique<TWTMEngine>(
          batch, QGuiApplication::primaryScreen()
                     ? QGuiApplication::primaryScreen()->logicalDotsPerInch()
                     : 96.0)),
      FPresets(std::make_unique<TTxtPresetList>()) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFont(Tahoma(kPageFontPx, false));
    PresetFile = PresetFilePath();

    ChoosePicture = [this](const QString& folder) {
        QFileDialog dialog(this, QStringLiteral("Select Watermark Image"), folder);
        const QString pattern = QStringLiteral("*.jpg *.jpeg *.gif *.png *.bmp");
        dialog.setNameFilter(QStringLiteral("Known graphic files (") + pattern +
                             QStringLiteral(")"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::ReadOnly, true);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
    AskReapply = [this](int already, int total) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Add Watermark"),
                        ReapplyQuestion(already, total), QMessageBox::NoButton, this);
        QPushButton* again = box.addButton(QStringLiteral("Apply again"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(again);
        ExecModal(box);
        return box.clickedButton() == again;
    };
    ReportSkipped = [this](const QStringList& files) {
        QMessageBox::warning(
            this, QStringLiteral("Add Watermark"),
            QStringLiteral("These photos could not be watermarked and were left as they "
                           "were:\n\n") +
                files.join(QLatin1Char('\n')));
    };

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(8);
    auto* left = new QWidget(this);
    left->setFixedWidth(300);
    auto* right = new QWidget(this);
    columns->addWidget(left);
    columns->addWidget(right, 1);
    BuildToolColumn(left);
    BuildPreviewColumn(right);

    FEngine->OnChanged = [this] { PreviewChanged(); };
    connect(&FToolTabs, &TTabList::OnChange, this, &TFrame_WTM::ToolTabsChanged);
    FToolTabs.SetCurrent(-1);
    // The tools keep one height whatever kind of layer they show, so the layer list under
    // them stays put and a second click lands on the row it was aimed at.
    int tallest = 0;
    for (int mode = 1; mode <= 5; ++mode) {
        SetToolMode(mode);
        panel_ToolPages->layout()->invalidate();
        tallest = std::max(tallest, panel_ToolPages->layout()->sizeHint().height());
    }
    panel_ToolPages->setFixedHeight(tallest);
    SetToolMode(0);
    FillPresetBox();
    UpdateApplyButton();
}

TFrame_WTM::~TFrame_WTM() {
    // The preview refers to the engine; it goes first.
    FEngine->OnChanged = nullptr;
    delete PView;
    PView = nullptr;
}

void TFrame_WTM::BuildToolColumn(QWidget* column) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    label_WTMToolsTitle = TitleBar(column, QStringLiteral("Watermark tools"));
    layout->addWidget(label_WTMToolsTitle);

    // ---- the three tool tabs
    panel_WTMToolsHeader = Holder(column, kLightGrey);
    panel_WTMToolsHeader->setFixedHeight(34);
    auto* tabs = new QHBoxLayout(panel_WTMToolsHeader);
    tabs->setContentsMargins(6, 5, 6, 5);
    tabs->setSpacing(4);
    int tag = 0;
    for (TMyLabel** tab : {&tab_WTMText, &tab_WTMImage, &tab_WTMTiled}) {
        static const char* const captions[] = {"Text", "Image", "Tiled"};
        *tab = new TMyLabel(QString::fromLatin1(captions[tag]), panel_WTMToolsHeader);
        (*tab)->setFont(Tahoma(12, true));
        (*tab)->SetAlignment(Qt::AlignHCenter);
        (*tab)->SetBorderWidth(0);
        (*tab)->SetBorderRadius(4);
        (*tab)->SetTextMargin(0);
        (*tab)->setCursor(Qt::PointingHandCursor);
        (*tab)->Tag = tag;
        TTabInfo& info = FToolTabs.Add();
        info.Tab = *tab;
        tabs->addWidget(*tab, 1);
        connect(*tab, &TMyLabel::Click, this, [this, t = *tab] { tab_WTMXClick(t); });
        ++tag;
    }
    layout->addWidget(panel_WTMToolsHeader);

    // ---- the tool pages
    panel_ToolPages = Holder(column);
    auto* tools = new QVBoxLayout(panel_ToolPages);
    tools->setContentsMargins(6, 6, 6, 6);
    tools->setSpacing(6);

    label_AddMoreWTM = Link(panel_ToolPages, QString());
    label_AddMoreWTM->SetCaptions({QStringLiteral("add one more text watermark"),
                                   QStringLiteral("add one more image watermark"),
                                   QStringLiteral("add one more tiled watermark")});
    label_AddMoreWTM->SetCaptionIndex(0);
    label_AddMoreWTM->SetGlyph(PlusGlyph());
    label_AddMoreWTM->SetGlyphMargin(0);
    label_AddMoreWTM->SetTextMargin(17);
    connect(label_AddMoreWTM, &TMyLabel::Click, this, &TFrame_WTM::label_AddMoreWTMClick);
    tools->addWidget(label_AddMoreWTM, 0, Qt::AlignLeft);

    // Text and its special characters.
    panel_TextEditHolder = Holder(panel_ToolPages);
    {
        auto* box = new QVBoxLayout(panel_TextEditHolder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);
        auto* caption = new QHBoxLayout;
        caption->addWidget(Words(panel_TextEditHolder, QStringLiteral("Watermark Text")));
        caption->addStretch(1);
        label_AddSpecChars = Link(panel_TextEditHolder, QStringLiteral("add special characters"));
        connect(label_AddSpecChars, &TMyLabel::Click, this, &TFrame_WTM::label_AddSpecCharsClick);
        caption->addWidget(label_AddSpecChars);
        box->addLayout(caption);
        EB_WTMText =
            new QLineEdit(QStringLiteral("Enter watermark text here"), panel_TextEditHolder);
        QPalette yellow = EB_WTMText->palette();
        yellow.setColor(QPalette::Base, kYellow);
        EB_WTMText->setPalette(yellow);
        connect(EB_WTMText, &QLineEdit::textEdited, this, &TFrame_WTM::EB_WTMTextChange);
        box->addWidget(EB_WTMText);
    }
    tools->addWidget(panel_TextEditHolder);

    // The preset box.
    panel_TextPresetSelHolder = Holder(panel_ToolPages);
    {
        auto* box = new QVBoxLayout(panel_TextPresetSelHolder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);
        auto* caption = new QHBoxLayout;
        caption->addWidget(Words(panel_TextPresetSelHolder, QStringLiteral("Text Preset")));
        caption->addStretch(1);
        label_EditTextPreset = Link(panel_TextPresetSelHolder, QStringLiteral("edit/add preset"));
        connect(label_EditTextPreset, &TMyLabel::Click, this,
                &TFrame_WTM::label_EditTextPresetClick);
        caption->addWidget(label_EditTextPreset);
        box->addLayout(caption);
        CB_TextPreset = new QComboBox(panel_TextPresetSelHolder);
        CB_TextPreset->setMaxVisibleItems(16);
        QPalette yellow = CB_TextPreset->palette();
        yellow.setColor(QPalette::Base, kYellow);
        yellow.setColor(QPalette::Button, kYellow);
        CB_TextPreset->setPalette(yellow);
        connect(CB_TextPreset, &QComboBox::activated, this, &TFrame_WTM::CB_TextPresetChange);
        box->addWidget(CB_TextPreset);
    }
    tools->addWidget(panel_TextPresetSelHolder);

    // The picture chooser.
    panel_PicSelectHolder = Holder(panel_ToolPages);
    {
        auto* row = new QHBoxLayout(panel_PicSelectHolder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        WTMPicThumb = new TPicThumb(panel_PicSelectHolder);
        row->addWidget(WTMPicThumb, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        label_SelWTMPic1 =
            Words(panel_PicSelectHolder, QStringLiteral("Select watermark image from"));
        bt_OpenPicDisk = Link(panel_PicSelectHolder, QStringLiteral("Your disk"));
        bt_OpenPicDisk->Tag = 0;
        label_SelWTMPic2 = Words(panel_PicSelectHolder, QStringLiteral("or from"));
        bt_OpenTemplates = Link(panel_PicSelectHolder, QStringLiteral("Templates"));
        bt_OpenTemplates->Tag = 1;
        label_SelWTMPic2->hide();
        bt_OpenTemplates->hide();
        bt_OpenTemplates->setEnabled(false);
        connect(bt_OpenPicDisk, &TMyLabel::Click, this, [this] { bt_OpenPicDiskClick(0); });
        connect(bt_OpenTemplates, &TMyLabel::Click, this, [this] { bt_OpenPicDiskClick(1); });
        for (TMyLabel* w : {label_SelWTMPic1, bt_OpenPicDisk, label_SelWTMPic2, bt_OpenTemplates}) {
            words->addWidget(w, 0, Qt::AlignLeft);
        }
        words->addStretch(1);
        row->addLayout(words, 1);
    }
    tools->addWidget(panel_PicSelectHolder);

    // The tile kind: "Text or Image tile?"
    panel_TiledSelection = Holder(panel_ToolPages);
    {
        auto* row = new QHBoxLayout(panel_TiledSelection);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(4);
        label_TextTileSel = MakeLink(panel_TiledSelection, QStringLiteral("Text"), 14, 0);
        label_TextTileSel->SetAutoSize(true);
        label_OR = MakeTextLabel(panel_TiledSelection, Tahoma(14, true), kGrey);
        label_OR->SetCaption(QStringLiteral("or"));
        label_OR->SetAutoSize(true);
        label_ImageTileSel = MakeLink(panel_TiledSelection, QStringLiteral("Image"), 14, 0);
        label_ImageTileSel->SetAutoSize(true);
        label_TileQuestWord = MakeTextLabel(panel_TiledSelection, Tahoma(14, true), kGrey);
        label_TileQuestWord->SetCaption(QStringLiteral("tile?"));
        label_TileQuestWord->SetAutoSize(true);
        label_OR->Tag = 0;
        label_TileQuestWord->Tag = 0;
        connect(label_TextTileSel, &TMyLabel::Click, this, &TFrame_WTM::label_TextTileSelClick);
        connect(label_ImageTileSel, &TMyLabel::Click, this, &TFrame_WTM::label_ImageTileSelClick);
        connect(label_OR, &TMyLabel::Click, this, [this] { tab_WTMXClick(label_OR); });
        connect(label_TileQuestWord, &TMyLabel::Click, this,
                [this] { tab_WTMXClick(label_TileQuestWord); });
        row->addStretch(1);
        for (TMyLabel* w : {label_TextTileSel, label_OR, label_ImageTileSel, label_TileQuestWord}) {
            row->addWidget(w);
        }
        row->addStretch(1);
    }
    tools->addWidget(panel_TiledSelection);

    // Sliders at the left, alignment at the right.
    auto* settings = new QHBoxLayout;
    settings->setSpacing(8);
    auto* sliders = new QVBoxLayout;
    sliders->setSpacing(4);
    auto sliderHolder = [](const QString& caption, QSlider*& slider, int min, int max, int position,
                           int ticks, QWidget* leftEnd, QWidget* rightEnd, TMyPanel* holder) {
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(Words(holder, caption));
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        slider = Slider(holder, min, max, position, ticks);
        leftEnd->setParent(holder);
        rightEnd->setParent(holder);
        row->addWidget(leftEnd);
        row->addWidget(slider, 1);
        row->addWidget(rightEnd);
        box->addLayout(row);
    };
    auto endWords = [](const QString& text) {
        TMyLabel* w = MakeTextLabel(nullptr, Tahoma(10, false), kGrey);
        w->SetCaption(text);
        w->SetAutoSize(true);
        return w;
    };
    auto endGlyph = [](int side) {
        auto* label = new QLabel;
        label->setPixmap(SizeGlyph(side));
        label->setFixedWidth(16);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    panel_WTMOpacityHolder = Holder(panel_ToolPages);
    sliderHolder(QStringLiteral("Watermark Opacity"), TB_Opacity, 0, 254, 254, 26,
                 endWords(QStringLiteral("0")), endWords(QStringLiteral("100")),
                 panel_WTMOpacityHolder);
    panel_WTMSizeHolder = Holder(panel_ToolPages);
    sliderHolder(QStringLiteral("Watermark Size"), TB_WTMSize, 10, 200, 100, 10, endGlyph(8),
                 endGlyph(15), panel_WTMSizeHolder);
    panel_WTMRepeatHolder = Holder(panel_ToolPages);
    sliderHolder(QStringLiteral("Watermark Repeat"), TB_Repeat, 0, 100, 50, 10,
                 endWords(QStringLiteral("0")), endWords(QStringLiteral("100")),
                 panel_WTMRepeatHolder);
    panel_WTMRepeatHolder->hide();
    for (TMyPanel* holder : {panel_WTMOpacityHolder, panel_WTMSizeHolder, panel_WTMRepeatHolder}) {
        sliders->addWidget(holder);
    }
    sliders->addStretch(1);
    connect(TB_Opacity, &QSlider::valueChanged, this, &TFrame_WTM::TB_OpacityChange);
    connect(TB_WTMSize, &QSlider::valueChanged, this, &TFrame_WTM::TB_WTMSizeChange);
    connect(TB_Repeat, &QSlider::valueChanged, this, &TFrame_WTM::TB_RepeatChange);
    settings->addLayout(sliders, 1);

    panel_WTMAlignHolder = Holder(panel_ToolPages);
    {
        auto* box = new QVBoxLayout(panel_WTMAlignHolder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);
        box->addWidget(Words(panel_WTMAlignHolder, QStringLiteral("Watermark Align")));
        AlignSelector = new TAlignSelector(panel_WTMAlignHolder);
        AlignSelector->CellSpace = 4;
        AlignSelector->CellSize = (64 - 2 * AlignSelector->CellSpace) / 3;
        AlignSelector->setFixedSize(64, 64);
        AlignSelector->CellBackGround = kLightGrey;
        AlignSelector->CellBorderColor = kGrey;
        AlignSelector->CellActiveBackColor = Qt::white;
        AlignSelector->CellActiveBorderColor = kBlue;
        AlignSelector->CellActivePointColor = kAccent;
        AlignSelector->SetSelectedAlign(waMC);
        connect(AlignSelector, &TAlignSelector::OnSelect, this, &TFrame_WTM::AlignSelectorSelect);
        box->addWidget(AlignSelector, 0, Qt::AlignHCenter);
        box->addStretch(1);
    }
    settings->addWidget(panel_WTMAlignHolder, 0, Qt::AlignTop);
    tools->addLayout(settings);
    tools->addStretch(1);
    layout->addWidget(panel_ToolPages, 0);

    // ---- the hint, in place of the tool pages while no layer is selected
    panel_WTMHintHolder = Holder(column);
    {
        auto* box = new QVBoxLayout(panel_WTMHintHolder);
        box->setContentsMargins(6, 8, 6, 8);
        box_Hint = new TMyHintWnd(panel_WTMHintHolder);
        box_Hint->SetColor(kCream);
        box_Hint->SetBorderRadius(12);
        box_Hint->SetLinkColor(BGRFromColor(kBlue));
        box_Hint->SetAutoSize(true);
        box_Hint->SetResIdList({QStringLiteral("HINT_P21")});
        box->addWidget(box_Hint);
        box->addStretch(1);
    }
    layout->addWidget(panel_WTMHintHolder, 0);

    // ---- the layers and the apply button
    label_WTMLayersTitle = TitleBar(column, QString());
    label_WTMLayersTitle->SetCaptions({QStringLiteral("Watermark layers"), QStringLiteral("Text"),
                                       QStringLiteral("Image"), QStringLiteral("Tiled Text"),
                                       QStringLiteral("Tiled Image")});
    label_WTMLayersTitle->SetCaptionIndex(0);
    layout->addWidget(label_WTMLayersTitle);
    panel_LayersHolder = Holder(column, kLightGrey);
    panel_LayersHolder->setFocusPolicy(Qt::ClickFocus);
    {
        auto* box = new QVBoxLayout(panel_LayersHolder);
        box->setContentsMargins(0, 0, 0, 0);
        CLB_Layers = new TLayerListBox(panel_LayersHolder);
        CLB_Layers->setMinimumHeight(3 * TLayerListBox::kRowHeight + 2);
        connect(CLB_Layers, &TLayerListBox::Clicked, this, &TFrame_WTM::CLB_LayersClick);
        connect(CLB_Layers, &TLayerListBox::ClickCheck, this, &TFrame_WTM::CLB_LayersClickCheck);
        box->addWidget(CLB_Layers);
    }
    layout->addWidget(panel_LayersHolder, 1);  // the rows take what the tools leave

    panel_ApplyHolder = Holder(column, kLightGrey);
    panel_ApplyHolder->setFocusPolicy(Qt::ClickFocus);
    {
        auto* box = new QVBoxLayout(panel_ApplyHolder);
        box->setContentsMargins(8, 8, 8, 6);
        box->setSpacing(4);
        label_ApplyNote = new QLabel(panel_ApplyHolder);
        label_ApplyNote->setFont(Tahoma(11, false));
        label_ApplyNote->setWordWrap(true);
        QPalette accent = label_ApplyNote->palette();
        accent.setColor(QPalette::WindowText, kAccent);
        label_ApplyNote->setPalette(accent);
        label_ApplyNote->hide();
        box->addWidget(label_ApplyNote);
        bt_WTMApply = new TMyLabel(panel_ApplyHolder);
        bt_WTMApply->SetCaptions(
            {QStringLiteral("Apply to selected images"), QStringLiteral("Apply to all images")});
        bt_WTMApply->SetCaptionIndex(0);
        bt_WTMApply->setFont(Tahoma(13, true));
        bt_WTMApply->SetFontColor(Qt::white);
        bt_WTMApply->SetColor(kBlue);
        bt_WTMApply->SetBorderWidth(0);
        bt_WTMApply->SetBorderRadius(3);
        bt_WTMApply->SetAlignment(Qt::AlignHCenter);
        bt_WTMApply->SetDisabledColorInUse(true);
        bt_WTMApply->SetDisabledColor(kOffGrey);
        bt_WTMApply->SetHotTrackInUse(true);
        bt_WTMApply->SetHotTrackColor(kHover);
        bt_WTMApply->setCursor(Qt::PointingHandCursor);
        bt_WTMApply->setFixedHeight(30);
        connect(bt_WTMApply, &TMyLabel::Click, this, &TFrame_WTM::bt_WTMApplyClick);
        box->addWidget(bt_WTMApply);
        CB_SaveOnDone = new QCheckBox(QStringLiteral("save/upload when ready"), panel_ApplyHolder);
        QPalette grey = CB_SaveOnDone->palette();
        grey.setColor(QPalette::WindowText, kGrey);
        CB_SaveOnDone->setPalette(grey);
        box->addWidget(CB_SaveOnDone);
    }
    layout->addWidget(panel_ApplyHolder);
}

void TFrame_WTM::BuildPreviewColumn(QWidget* column) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PView = new TPreviewView(*FEngine, column);
    PView->setBackgroundBrush(Wallpaper());
    PView->setFrameShape(QFrame::NoFrame);
    PView->setStyleSheet(QStringLiteral(
        "QScrollBar { background: #ebebeb; border: none; } "
        "QScrollBar:horizontal { height: 12px; } QScrollBar:vertical { width: 12px; } "
        "QScrollBar::handle { background: #c8c8c8; border-radius: 4px; margin: 2px; } "
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"));
    connect(PView, &TPreviewView::OnObjectMoveResize, this, &TFrame_WTM::PViewObjectMoveResize);
    layout->addWidget(PView, 1);

    panel_Zoom = Holder(column, kLightGrey);
    panel_Zoom->setFixedHeight(30);
    panel_Zoom->setFocusPolicy(Qt::ClickFocus);
    {
        auto* row = new QHBoxLayout(panel_Zoom);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(6);
        row->addWidget(Words(panel_Zoom, QStringLiteral("Zoom picture")));
        TB_Zoom = Slider(panel_Zoom, 10, 200, 100, 10);
        TB_Zoom->setFixedWidth(180);
        connect(TB_Zoom, &QSlider::valueChanged, this, &TFrame_WTM::TB_ZoomChange);
        row->addWidget(TB_Zoom);
        label_ZoomPerc = Words(panel_Zoom, QStringLiteral("100%"));
        label_ZoomPerc->SetAutoSize(false);
        label_ZoomPerc->setFixedWidth(40);
        row->addWidget(label_ZoomPerc);
        row->addStretch(1);
        bt_FitToWnd = Link(panel_Zoom, QStringLiteral("Fit to window"));
        connect(bt_FitToWnd, &TMyLabel::Click, this, &TFrame_WTM::bt_FitToWndClick);
        row->addWidget(bt_FitToWnd);
        panel_ActualPix = Holder(panel_Zoom, kLightGrey);
        auto* actual = new QHBoxLayout(panel_ActualPix);
        actual->setContentsMargins(8, 0, 0, 0);
        bt_ActualPix = Link(panel_ActualPix, QStringLiteral("Actual Pixels"));
        connect(bt_ActualPix, &TMyLabel::Click, this, &TFrame_WTM::bt_ActualPixClick);
        actual->addWidget(bt_ActualPix);
        row->addWidget(panel_ActualPix);
    }
    layout->addWidget(panel_Zoom);

    panel_MViewHolder = Holder(column);
    panel_MViewHolder->setFixedHeight(130);
    layout->addWidget(panel_MViewHolder);
}

// ---------------------------------------------------------------- modes and tabs

void TFrame_WTM::SetToolMode(int mode) {
    FToolMode = mode;
    const bool text = mode == 1 || mode == 3;
    const bool picture = mode == 2 || mode == 4;
    const bool sliders = mode >= 1 && mode <= 4;
    panel_ToolPages->setVisible(mode != 0);
    panel_WTMHintHolder->setVisible(mode == 0);
    label_AddMoreWTM->setVisible(sliders);
    panel_TextEditHolder->setVisible(text);
    panel_TextPresetSelHolder->setVisible(text);
    panel_PicSelectHolder->setVisible(picture);
    panel_WTMOpacityHolder->setVisible(sliders);
    panel_WTMSizeHolder->setVisible(sliders);
    panel_WTMRepeatHolder->setVisible(mode == 3 || mode == 4);
    panel_WTMAlignHolder->setVisible(mode == 1 || mode == 2);
    panel_TiledSelection->setVisible(mode == 5);
    if (mode == 4) {
        label_AddMoreWTM->SetCaptionIndex(2);
    }
    if (mode == 0) {
        box_Hint->show();
        box_Hint->SetResIdIndex(0);  // the hint's text read again
        FToolTabs.SetCurrent(-1);
        bt_WTMApply->setEnabled(false);
    }
}

void TFrame_WTM::ToolTabsChanged() {
    for (int i = 0; i < FToolTabs.Count(); ++i) {
        TTabInfo& info = FToolTabs.At(i);
        QFont font = info.Tab->font();
        font.setUnderline(!info.Active);
        info.Tab->setFont(font);
        info.Tab->SetColor(info.Active ? kAccent : kLightGrey);
        info.Tab->SetFontColor(info.Active ? QColor(Qt::white) : kBlue);
    }
}

void TFrame_WTM::SetToolTab(int index) {
    if (FToolTabs.CurrentIndex != index) {
        FToolTabs.SetCurrent(index);
    }
    label_AddMoreWTM->SetCaptionIndex(index);
}

void TFrame_WTM::tab_WTMXClick(TMyLabel* tab) {
    box_Hint->hide();
    panel_WTMHintHolder->hide();
    const int index = tab->Tag;
    if (FToolTabs.CurrentIndex == index) {
        return;
    }
    SetToolTab(index);
    switch (index) {
        case 0:
            SetToolMode(1);
            AddLayer(wkText);
            break;
        case 1:
            SetToolMode(2);
            AddLayer(wkImage);
            WTMPicThumb->Clear();
            break;
        default:
            SetToolMode(5);  // the user picks the tile kind first
            break;
    }
}

void TFrame_WTM::label_TextTileSelClick() {
    SetToolMode(3);
    AddLayer(wkTiledText);
}

void TFrame_WTM::label_ImageTileSelClick() {
    SetToolMode(4);
    AddLayer(wkTiledImage);
}

void TFrame_WTM::label_AddMoreWTMClick() {
    if (FToolMode == 3 || FToolMode == 4) {
        SetToolMode(5);
    } else if (FToolMode >= 1 && FToolMode <= 2) {
        AddLayer(FToolMode);
    }
}

// ---------------------------------------------------------------- layers

TWTMInfo* TFrame_WTM::SelectedLayer() {
    return FEngine->SelectedLayer();
}

int TFrame_WTM::SelectedRow() const {
    return FEngine->SelectedRow();
}

void TFrame_WTM::AddLayer(int32_t kind) {
    const TTxtPreset& first = *FPresets->At(0).Preset;
    const int row = FEngine->AddLayer(kind, first);
    {
        const QSignalBlocker block(CLB_Layers);
        CLB_Layers->AddRow(FEngine->Caption(row));
        CLB_Layers->setCurrentRow(row);
    }
    // The selector shows where the layer was drawn: the centre, or the place its preset
    // gives (ShowLayer below).
    const TWTMInfo& layer = FEngine->Layer(row);
    if (IsTextKind(kind)) {
        const QSignalBlocker block(CB_TextPreset);
        CB_TextPreset->setCurrentIndex(0);
    }
    ShowLayer(layer);
    AppFlags().LayersNotApplied = true;
    if (IsTextKind(kind)) {
        EB_WTMText->selectAll();
        EB_WTMText->setFocus();
    }
    UpdateApplyButton();
}

void TFrame_WTM::ShowLayer(const TWTMInfo& layer) {
    {
        // The sliders take the layer's values; they already are the layer's, so nothing is
        // rendered again for them.
        const QSignalBlocker b1(TB_Opacity);
        const QSignalBlocker b2(TB_WTMSize);
        const QSignalBlocker b3(TB_Repeat);
        TB_Opacity->setValue(layer.Opacity);
        TB_WTMSize->setValue(layer.Size);
        TB_Repeat->setValue(layer.Repeat);
    }
    AlignSelector->SetSelectedAlign(FEngine->HasActivePlacement(layer) ? waNS : layer.Align);
    if (layer.Kind == wkImage || layer.Kind == wkTiledImage) {
        // The picture the layer was given is kept by its object; no need to read the file again.
        WTMPicThumb->Clear();
        if (!layer.ImageFile.isEmpty()) {
            WTMPicThumb->SetPicture(FEngine->Canvas().Object(layer.ObjectId).Bitmap);
        }
    } else {
        EB_WTMText->setText(layer.Text);
        // The combo shows this layer's preset, so the editor opens on what the layer wears.
        if (FPresets->IndexOf(layer.Style.Name) >= 0) {
            SelectPresetByName(layer.Style.Name);
        }
    }
}

QList<int> TFrame_WTM::ApplyTargets() const {
    QList<int> targets;
    if (!FView) {
        return targets;
    }
    const bool all = FView->SelectedCount() == 0;
    for (int k = 0; k < FView->Count(); ++k) {
        if (all || FView->IsSelected(k)) {
            targets << k;
        }
    }
    return targets;
}

void TFrame_WTM::UpdateApplyButton() {
    const int selected = FView ? FView->SelectedCount() : 0;
    const int total = FView ? FView->Count() : 0;
    bt_WTMApply->SetCaption(ApplyCaption(selected, total));
    bt_WTMApply->setEnabled(FEngine->AnyLayerToApply());
    const QString note = LeftOutNote(FEngine->LayersLeftOut());
    label_ApplyNote->setText(note);
    label_ApplyNote->setVisible(!note.isEmpty());
}

void TFrame_WTM::CLB_LayersClick(QPoint position) {
    int row = CLB_Layers->currentRow();
    FEngine->SelectRow(row);
    // Only the selected row's own icon deletes: a click in the empty space under the rows
    // must not take a layer away.
    const bool onSelectedRow =
        row >= 0 && CLB_Layers->visualItemRect(CLB_Layers->item(row)).contains(position);
    if (onSelectedRow &&
        position.x() > CLB_Layers->viewport()->width() - TLayerListBox::kDeleteZone) {
        {
            const QSignalBlocker block(CLB_Layers);
            FEngine->DeleteLayer(row);  // switched off first, as its check box cleared
            const std::unique_ptr<QListWidgetItem> removed(CLB_Layers->takeItem(row));
            CLB_Layers->setCurrentRow(CLB_Layers->count() > 0 ? 0 : -1);
        }
        FEngine->SelectRow(CLB_Layers->currentRow());
        UpdateApplyButton();
        row = CLB_Layers->currentRow();
    }
    if (row < 0) {
        SetToolMode(0);
        return;
    }
    const TWTMInfo& layer = FEngine->Layer(row);
    SetToolMode(layer.Kind);
    SetToolTab(layer.Kind <= wkImage ? layer.Kind - 1 : 2);
    if (layer.Kind == wkTiledImage) {
        label_AddMoreWTM->SetCaptionIndex(2);
    }
    ShowLayer(layer);
    // The focus stays on the list, so that the arrow keys go on moving through the layers.
}

void TFrame_WTM::CLB_LayersClickCheck(int row) {
    if (row < 0 || row >= FEngine->LayerCount()) {
        return;
    }
    FEngine->SetLayerEnabled(row, CLB_Layers->Checked(row));
    UpdateApplyButton();
}

// ---------------------------------------------------------------- the tools

void TFrame_WTM::TB_OpacityChange() {
    if (SelectedRow() >= 0) {
        FEngine->SetOpacity(SelectedRow(), TB_Opacity->value());
    }
}

void TFrame_WTM::TB_WTMSizeChange() {
    if (SelectedRow() >= 0) {
        FEngine->SetSize(SelectedRow(), TB_WTMSize->value());
    }
}

void TFrame_WTM::TB_RepeatChange() {
    if (SelectedRow() >= 0) {
        FEngine->SetRepeat(SelectedRow(), TB_Repeat->value());
    }
}

void TFrame_WTM::AlignSelectorSelect() {
    if (SelectedRow() >= 0) {
        FEngine->PickAlign(SelectedRow(), AlignSelector->SelectedAlign());
    }
}

void TFrame_WTM::EB_WTMTextChange() {
    if (SelectedRow() >= 0) {
        FEngine->SetText(SelectedRow(), EB_WTMText->text());
    }
}

void TFrame_WTM::FillPresetBox() {
    FPresets = std::make_unique<TTxtPresetList>();
    FPresets->LoadPresets(PresetFile);
    const QSignalBlocker block(CB_TextPreset);
    CB_TextPreset->clear();
    for (int i = 0; i < FPresets->Count(); ++i) {
        CB_TextPreset->addItem(FPresets->At(i).Name);
    }
    CB_TextPreset->setCurrentIndex(0);
}

void TFrame_WTM::CB_TextPresetChange() {
    const int index = CB_TextPreset->currentIndex();
    if (SelectedRow() < 0 || index < 0 || index >= FPresets->Count()) {
        return;
    }
    FEngine->SetStyle(SelectedRow(), *FPresets->At(index).Preset);
    if (const TWTMInfo* layer = SelectedLayer()) {
        // A style with its own text or alignment shows it.
        EB_WTMText->setText(layer->Text);
        AlignSelector->SetSelectedAlign(FEngine->HasActivePlacement(*layer) ? waNS : layer->Align);
    }
}

void TFrame_WTM::SelectPresetByName(const QString& name) {
    const QSignalBlocker block(CB_TextPreset);
    CB_TextPreset->setCurrentIndex(FPresets->IndexOf(name));
}

void TFrame_WTM::label_EditTextPresetClick() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    TTxtPresetDlg editor(this);
    editor.PresetFile = PresetFile;
    editor.Source = &FEngine->Layer(row).Style;
    editor.OnPresetChanged = [this, row](const TTxtPreset& preset) {
        FEngine->SetStyle(row, preset);
        const TWTMInfo& layer = FEngine->Layer(row);
        EB_WTMText->setText(layer.Text);
        AlignSelector->SetSelectedAlign(FEngine->HasActivePlacement(layer) ? waNS : layer.Align);
    };
    CentreOnParentWindow(editor);
    if (ExecDialog(editor) == QDialog::Accepted) {
        const QString name = editor.EB_PresetName->text();
        // Re-reading the file changes the listed records in place and appends new names.
        FPresets->LoadPresets(PresetFile);
        const QSignalBlocker block(CB_TextPreset);
        for (int i = CB_TextPreset->count(); i < FPresets->Count(); ++i) {
            CB_TextPreset->addItem(FPresets->At(i).Name);
        }
        SelectPresetByName(name);
    }
}

void TFrame_WTM::label_AddSpecCharsClick() {
    TSCForm picker(this);
    picker.move(label_AddSpecChars->mapToGlobal(QPoint(0, 0)) + QPoint(-2, 4));
    if (ExecDialog(picker) == QDialog::Accepted && !picker.Chosen.isEmpty()) {
        InsertChar(EB_WTMText, picker.Chosen);
    }
}

void TFrame_WTM::bt_OpenPicDiskClick(int tag) {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    QString folder;
    if (tag == 0) {
        folder = FConfig.ReadString(kCommonSection, kLastWTMPicPath, DefaultPictureFolder());
        if (!QFileInfo(folder).isDir()) {
            folder = DefaultPictureFolder();
        }
    } else {
        folder = DataFolder() + QStringLiteral("templates/");
        if (!QFileInfo(folder).isDir()) {
            return;
        }
    }
    const QString file = ChoosePicture(folder);
    if (file.isEmpty()) {
        return;
    }
    if (tag == 0) {
        FConfig.WriteString(kCommonSection, kLastWTMPicPath,
                            IncludeTrailingPathDelimiter(QFileInfo(file).absolutePath()));
    }
    // A picture that cannot be read changes nothing.
    if (FEngine->SetLayerPicture(row, file)) {
        WTMPicThumb->SetPicture(FEngine->Canvas().Object(FEngine->Layer(row).ObjectId).Bitmap);
        UpdateApplyButton();
    }
}

// ---------------------------------------------------------------- preview and zoom

void TFrame_WTM::PreviewChanged() {
    if (PView) {
        PView->Refresh();
    }
}

void TFrame_WTM::PViewObjectMoveResize(int, bool ofSelectedLayer) {
    if (ofSelectedLayer) {
        AlignSelector->SetSelectedAlign(waNS);
    }
}

void TFrame_WTM::TB_ZoomChange() {
    PView->SetZoom(TB_Zoom->value());
    label_ZoomPerc->SetCaption(QString::number(TB_Zoom->value()) + QLatin1Char('%'));
}

void TFrame_WTM::bt_FitToWndClick() {
    const int fitted = PView->FitToWindow();
    TB_Zoom->setValue(fitted);  // a move of the slider sets the preview to that whole percent
}

void TFrame_WTM::bt_ActualPixClick() {
    TB_Zoom->setValue(100);
    if (PView->Zoom() != 100 || !PView->transform().isIdentity()) {
        TB_ZoomChange();
    }
}

void TFrame_WTM::MViewClick(QMouseEvent* event) {
    if (!FView) {
        return;
    }
    const int index = FView->ClickIndexAt(event->position().toPoint());
    if (index < 0) {
        FView->DeselectAll();
        if (FView->OnImageDeselect) {
            FView->OnImageDeselect(-1);
        }
        return;
    }
    FEngine->ShowPhoto(*FView, index);
    if (const TWTMInfo* layer = SelectedLayer()) {
        ShowLayer(*layer);
    }
}

void TFrame_WTM::PageShown(TSharedThumbs& thumbs) {
    TakeThumbs(thumbs, panel_MViewHolder);
    FView = thumbs.View;
    if (!FView) {
        return;
    }
    // A strip under the preview: one row of small cells, scrolled sideways.
    FView->SetHorizontal(true);
    FView->ThumbWidth = FView->ThumbHeight = 82;
    FView->HorizSpacing = 14;
    FView->VertSpacing = 6;
    TThumbsHandlers handlers;
    handlers.OnImageDraw = thumbs.Draw;
    handlers.OnClick = [this](QMouseEvent* event) { MViewClick(event); };
    // The Apply caption counts the photos it will mark.
    handlers.OnImageSelect = [this](int) { UpdateApplyButton(); };
    handlers.OnImageDeselect = [this](int) { UpdateApplyButton(); };
    handlers.OnKeyDown = [this](QKeyEvent* event) {
        if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
            FView->SelectAll();
            UpdateApplyButton();
        }
    };
    FView->SetHandlers(handlers);
    // A page starts with nothing selected: what another page selected is not what Apply
    // should work on.
    FView->DeselectAll();
    UpdateApplyButton();
    FEngine->ShowPhoto(*FView, 0);
    if (const TWTMInfo* layer = SelectedLayer()) {
        ShowLayer(*layer);
    }
    if (FView->focusPolicy() != Qt::NoFocus) {
        FView->setFocus();
    }
}

// ---------------------------------------------------------------- apply

void TFrame_WTM::bt_WTMApplyClick() {
    if (!FView || !FEngine->AnyLayerToApply()) {
        return;
    }
    const QList<int> targets = ApplyTargets();
    const auto already = std::count_if(targets.begin(), targets.end(), [this](int k) {
        const TBatchItem* item = FBatch.Item(FView->ImageId(k));
        return item && item->Watermarked;
    });
    if (already > 0 && AskReapply &&
        !AskReapply(static_cast<int>(already), static_cast<int>(targets.size()))) {
        return;
    }
    TWTMEngine::TApplyResult result;
    {
        const TRunGuard guard(this, true);
        result = FEngine->ApplyWatermark(*FView, FStatBar);
    }
    AppFlags().LayersNotApplied = false;
    {
        // Every applied layer switched off, the last one left selected.
        const QSignalBlocker block(CLB_Layers);
        for (int row = 0; row < CLB_Layers->count(); ++row) {
            CLB_Layers->SetChecked(row, FEngine->Layer(row).Enabled);
        }
        CLB_Layers->setCurrentRow(FEngine->SelectedRow());
        CLB_Layers->viewport()->update();
    }
    UpdateApplyButton();
    if (!result.Skipped.isEmpty() && ReportSkipped) {
        ReportSkipped(SkippedLines(result.Skipped));
    }
    if (CB_SaveOnDone->isChecked()) {
        Q_EMIT OnGotoPage(2);
    }
}
