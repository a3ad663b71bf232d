#include "accounts/flickr_selectuserdlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "accounts/engine/FlickrUserList.h"
#include "controls/MyLabel.h"
#include "controls/uistyle.h"

namespace {

TMyLabel* Button(QWidget* parent, const QString& caption, const QColor& colour) {
    TMyLabel* b = MakeButton(parent, {caption}, colour, 12);
    b->setFixedHeight(28);
    return b;
}

}  // namespace

TFlickr_UserSelectDlg::TFlickr_UserSelectDlg(TFlickrUserList& users, QWidget* parent)
    : QDialog(parent), UserList(users) {
    setWindowTitle(QStringLiteral("Brontail"));
    setFixedSize(380, 190);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    label_Top = MakeTextLabel(this, Tahoma(16, true), kBlue);
    label_Top->SetCaption(QStringLiteral("Flickr authorization"));
    label_CB = MakeTextLabel(this, Tahoma(12, true), kGrey);
    label_CB->SetCaption(QStringLiteral("Sign in as:"));
    label_CB->SetAutoSize(true);
    CB_UserList = new QComboBox(this);
    bt_SignIn = Button(this, QStringLiteral("Sign in"), kBlue);
    bt_RemoveUser = Button(this, QStringLiteral("Remove selected user"), QColor(150, 150, 150));
    bt_AddUser = Button(this, QStringLiteral("Add user"), kAccent);
    bt_Cancel = Button(this, QStringLiteral("Cancel"), QColor(150, 150, 150));
    connect(bt_SignIn, &TMyLabel::Click, this, &TFlickr_UserSelectDlg::bt_SignInClick);
    connect(bt_RemoveUser, &TMyLabel::Click, this, &TFlickr_UserSelectDlg::bt_RemoveUserClick);
    connect(bt_AddUser, &TMyLabel::Click, this, &TFlickr_UserSelectDlg::bt_AddUserClick);
    connect(bt_Cancel, &TMyLabel::Click, this, &TFlickr_UserSelectDlg::bt_CancelClick);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    column->addWidget(label_Top);
    auto* choose = new QHBoxLayout;
    choose->addWidget(label_CB);
    choose->addWidget(CB_UserList, 1);
    column->addLayout(choose);
    auto* grid = new QGridLayout;
    grid->addWidget(bt_SignIn, 0, 0);
    grid->addWidget(bt_RemoveUser, 0, 1);
    grid->addWidget(bt_AddUser, 1, 0);
    grid->addWidget(bt_Cancel, 1, 1);
    column->addLayout(grid);
}

void TFlickr_UserSelectDlg::FillUsers() {
    CB_UserList->clear();
    for (int i = 0; i < UserList.Count(); ++i) {
        CB_UserList->addItem(UserList.At(i)->DisplayName);
    }
    CB_UserList->setCurrentIndex(CB_UserList->count() > 0 ? 0 : -1);
}

void TFlickr_UserSelectDlg::bt_AddUserClick() {
    CB_UserList->setCurrentIndex(-1);  // a new account: nobody selected
    done(mrAddUser);
}

void TFlickr_UserSelectDlg::bt_RemoveUserClick() {
    const int index = CB_UserList->currentIndex();
    if (index < 0) {
        return;
    }
    UserList.Remove(index);
    CB_UserList->removeItem(index);
    CB_UserList->setCurrentIndex(CB_UserList->count() > 0 ? 0 : -1);
}

void TFlickr_UserSelectDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    PaintDialogFrame(*this, kBlue);
}
