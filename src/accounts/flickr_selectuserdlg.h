#pragma once

#include <QDialog>

class QComboBox;
class TFlickrUserList;
class TMyLabel;

// "Flickr authorization": sign in as a stored account, add one, or remove one; while an
// account is signed in, also sign it out.
class TFlickr_UserSelectDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFlickr_UserSelectDlg(TFlickrUserList& users, QWidget* parent = nullptr);

    enum TResult { mrSignIn = 10, mrAddUser = 11, mrSignOut = 12 };

    TFlickrUserList& UserList;
    // The stored display names in list order, the first selected.
    void FillUsers();
    // "Sign out" is offered only while someone is signed in.
    void SetSignedIn(bool signedIn);

    TMyLabel* label_Top = nullptr;
    TMyLabel* label_CB = nullptr;
    QComboBox* CB_UserList = nullptr;
    TMyLabel* bt_SignIn = nullptr;
    TMyLabel* bt_RemoveUser = nullptr;
    TMyLabel* bt_AddUser = nullptr;
    TMyLabel* bt_Cancel = nullptr;
    TMyLabel* bt_SignOut = nullptr;

    void bt_SignInClick() { done(mrSignIn); }
    void bt_AddUserClick();
    void bt_RemoveUserClick();
    void bt_CancelClick() { reject(); }
    void bt_SignOutClick() { done(mrSignOut); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
