// The accounts file ("users.ini") over any bytes: it loads or is refused, and what loads is
// saved and read back the same.
#include <QFile>

#include "accounts/engine/FlickrUserList.h"
#include "accounts/engine/tokenvault.h"
#include "fuzzsupport.h"

namespace {

// Makes a fresh account list whose token vault keeps its key and machine-id files in the scratch
// folder. The static initializer writes the machine-id file only on the first call, and every call
// then stops the run if that write failed.
std::unique_ptr<TFlickrUserList> List() {
    static const bool made = [] {
        QFile id(fuzz::ScratchFolder() + QStringLiteral("machine-id"));
        return id.open(QIODevice::WriteOnly) && id.write("0123456789abcdef\n") > 0;
    }();
    fuzz::Check(made, "machine id cannot be written");
    return std::make_unique<TFlickrUserList>(
        std::make_unique<TTokenVault>(fuzz::ScratchFolder() + QStringLiteral("token.key"),
                                      fuzz::ScratchFolder() + QStringLiteral("machine-id")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::WriteScratch(QStringLiteral("users.ini"), data, size);
    // Each input gets a new list, so accounts loaded from an earlier input never carry over into
    // this one.
    auto first = List();
    // Input that the list refuses ends the run here; only what loads must survive the round trip.
    if (!first->Load(path)) {
        return 0;
    }
    const QString again = fuzz::ScratchFolder() + QStringLiteral("again.ini");
    fuzz::Check(first->Save(again), "a loaded list cannot be saved");
    // Both lists point their vaults at the same key and machine-id files, so tokens that the first
    // Save protected must unprotect to the same values here.
    auto second = List();
    fuzz::Check(second->Load(again), "a saved list cannot be loaded");
    fuzz::Check(second->Count() == first->Count(), "accounts lost in a round trip");
    fuzz::Check(second->LastUser() == first->LastUser(), "last user lost in a round trip");
    // Accounts are compared position by position, so Save must keep their order.
    for (int i = 0; i < first->Count(); ++i) {
        const TFlickrUserInfo* a = first->At(i);
        const TFlickrUserInfo* b = second->At(i);
        fuzz::Check(a->NSID == b->NSID && a->DisplayName == b->DisplayName &&
                        a->Token == b->Token && a->TokenSecret == b->TokenSecret &&
                        a->Perms == b->Perms && a->Scheme == b->Scheme,
                    "an account changed in a round trip");
    }
    return 0;
}
