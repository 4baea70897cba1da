// Reading the three forms of the appbar message.
#include <string.h>

#include "tray/appbar.h"

namespace {

HWND HandleOf(DWORD value) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
}

template <typename Data>
void ReadData(const Data& data, AppBarRequest* request) {
    request->window = HandleOf(data.window);
    request->callbackMessage = data.callbackMessage;
    request->edge = data.edge;
    request->rect = data.rect;
    request->lParam = static_cast<LPARAM>(static_cast<LONG>(data.lParam));
}

// Form is one of the three message forms; the payload holds at least its size.
template <typename Form>
bool ReadForm(const void* payload, AppBarRequest* request) {
    // Copied out whole first: the payload's alignment is the sender's.
    Form form;
    memcpy(&form, payload, sizeof(form));
    ReadData(form.data, request);
    request->message = form.message;
    request->shared = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(form.shared));
    request->process = form.process;
    return true;
}

}  // namespace

bool DecodeWineAppBarMessage(const COPYDATASTRUCT* record, AppBarRequest* request) {
    if (record == nullptr || record->lpData == nullptr ||
        record->cbData != sizeof(WineAppBarCommand) || record->dwData > ABM_SETAUTOHIDEBAREX)
        return false;
    WineAppBarCommand command;
    memcpy(&command, record->lpData, sizeof(command));
    *request = AppBarRequest{};
    request->form = record->cbData;
    request->wine = true;
    request->window = HandleOf(command.window);
    request->callbackMessage = command.callbackMessage;
    request->edge = command.edge;
    request->rect = command.rect;
    request->lParam = static_cast<LPARAM>(static_cast<LONG>(command.lParam));
    request->message = static_cast<DWORD>(record->dwData);
    request->shared = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(command.answer));
    request->process = command.process;
    return true;
}

bool DecodeAppBarMessage(const COPYDATASTRUCT* record, AppBarRequest* request) {
    if (record == nullptr || record->lpData == nullptr) return false;
    *request = AppBarRequest{};
    request->form = record->cbData;
    switch (record->cbData) {
        case sizeof(AppBarMessage64):
            return ReadForm<AppBarMessage64>(record->lpData, request);
        case sizeof(AppBarMessage56):
            return ReadForm<AppBarMessage56>(record->lpData, request);
        case sizeof(AppBarMessage48):
            return ReadForm<AppBarMessage48>(record->lpData, request);
        default:
            return false;
    }
}
