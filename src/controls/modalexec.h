#pragma once

class QDialog;

// Shows a dialog modally and returns its result, also while a long run keeps the dialog's
// window disabled: a dialog under a disabled window would come up disabled too, and nobody
// could answer it. The window is enabled while the dialog is up (the modal dialog blocks it
// anyway) and disabled again afterwards.
int ExecModal(QDialog& dialog);
