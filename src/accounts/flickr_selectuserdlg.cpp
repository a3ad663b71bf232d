/*
 * Builds the account-choice dialog over a TFlickrUserList it shares by reference, and reports the
 * choice through the dialog's result code instead of acting on it. Before each run the caller
 * calls FillUsers and SetSignedIn. Sign in, Add user and Sign out end the dialog with mrSignIn,
 * mrAddUser or mrSignOut, and Cancel rejects it. Remove deletes from the shared list at once and
 * leaves the dialog open. The combo box keeps the list's order, so after the run the caller reads
 * CB_UserList's current index to find the account.
 */
#include "accounts/flickr_selectuserdlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "accounts/engine/FlickrUserList.h"
#include "controls/MyLabel.h"
#include "controls/uistyle.h"

TFlickr_UserSelectDlg::TFlickr_UserSelectDlg(TFlickrUserList& users, QWidget* parent)
    : QDialog(parent), UserList(users) {
    setWindowTitle(QStringLiteral("Brontail"));
    // This is the signed-out size; SetSignedIn at the end of the constructor sets the size again,
    // and the two must agree on the 190 height.
    setFixedSize(380, 190);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    label_Top = MakeLabel(this, {QStringLiteral("Flickr authorization")},
                          {.pixels = 16, .bold = true, .ink = kBlue});
    label_CB = MakeLabel(this, {QStringLiteral("Sign in as:")},
                         {.pixels = 12, .bold = true, .ink = kGrey, .autoSize = true});
    CB_UserList = new QComboBox(this);
    TLabelLook button = kFlatButton;
    button.pixels = 12;
    button.height = 28;
    TLabelLook back = button;
    back.fill = kMidGrey;
    TLabelLook add = button;
    add.fill = kAccent;
    bt_SignIn = MakeLabel(this, {QStringLiteral("Sign in")}, button);
    bt_RemoveUser = MakeLabel(this, {QStringLiteral("Remove selected user")}, back);
    bt_AddUser = MakeLabel(this, {QStringLiteral("Add user")}, add);
    bt_Cancel = MakeLabel(this, {QStringLiteral("Cancel")}, back);
    bt_SignOut = MakeLabel(this, {QStringLiteral("Sign out")}, back);
    connect(bt_SignIn, &TMyLabel::Click, this, &TFlickr_UserSelectDlg::bt_SignInClick);
    connect(bt_RemoveUser, &TMyLabel::Click, this, &TFlickr_UserSelectDlg::bt_RemoveUserClick);
    connect(bt_AddUser, &TMyLabel::Click, this, &TFlickr_UserSelectDlg::bt_AddUserClick);
    connect(bt_Cancel, &TMyLabel::Click, this, &TFlickr_UserSelectDlg::bt_CancelClick);
    connect(bt_SignOut, &TMyLabel::Click, this, &TFlickr_UserSelectDlg::bt_SignOutClick);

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
    grid->addWidget(bt_SignOut, 2, 0);
    column->addLayout(grid);
    // The dialog starts with Sign out hidden and at the short height, the state a caller sees
    // unless it calls SetSignedIn(true).
    SetSignedIn(false);
}

void TFlickr_UserSelectDlg::SetSignedIn(bool signedIn) {
    bt_SignOut->setVisible(signedIn);
    // The extra 38 pixels (228 against 190) hold grid row 2, where Sign out sits, so hiding the
    // button also takes its row's space away.
    setFixedSize(380, signedIn ? 228 : 190);
}

void TFlickr_UserSelectDlg::FillUsers() {
    CB_UserList->clear();
    for (int i = 0; i < UserList.Count(); ++i) {
        CB_UserList->addItem(UserList.At(i)->DisplayName);
    }
    // The first account is preselected so that Sign in always names someone; an empty list gives
    // -1, which the caller reads as no account.
    CB_UserList->setCurrentIndex(CB_UserList->count() > 0 ? 0 : -1);
}

void TFlickr_UserSelectDlg::bt_AddUserClick() {
    // The caller looks the account up by the current index after the dialog closes, so -1 makes it
    // find none and run a fresh authorization.
    CB_UserList->setCurrentIndex(-1);  // a new account: nobody selected
    done(mrAddUser);
}

void TFlickr_UserSelectDlg::bt_RemoveUserClick() {
    const int index = CB_UserList->currentIndex();
    if (index < 0) {
        return;
    }
    // The list entry and the combo item are removed at the same index; both keep the same order,
    // so index i names the same account before and after.
    UserList.Remove(index);
    CB_UserList->removeItem(index);
    // After a removal the selection returns to the first remaining account, or to -1 when none is
    // left.
    CB_UserList->setCurrentIndex(CB_UserList->count() > 0 ? 0 : -1);
}

void TFlickr_UserSelectDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The frame is drawn after the base class paints, so the window background cannot cover it.
    PaintDialogFrame(*this, kBlue);
}
