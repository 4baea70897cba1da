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

}  // namespace

bool DecodeAppBarMessage(const COPYDATASTRUCT* record, AppBarRequest* request) {
    if (record == nullptr || record->lpData == nullptr) return false;
    *request = AppBarRequest{};
    request->form = record->cbData;
    // Copied out whole first: the payload's alignment is the sender's.
    switch (record->cbData) {
        case sizeof(AppBarMessage64): {
            AppBarMessage64 form;
            memcpy(&form, record->lpData, sizeof(form));
            ReadData(form.data, request);
            request->message = form.message;
            request->shared = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(form.shared));
            request->process = form.process;
            return true;
        }
        case sizeof(AppBarMessage56): {
            AppBarMessage56 form;
            memcpy(&form, record->lpData, sizeof(form));
            ReadData(form.data, request);
            request->message = form.message;
            request->shared = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(form.shared));
            request->process = form.process;
            return true;
        }
        case sizeof(AppBarMessage48): {
            AppBarMessage48 form;
            memcpy(&form, record->lpData, sizeof(form));
            ReadData(form.data, request);
            request->message = form.message;
            request->shared = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(form.shared));
            request->process = form.process;
            return true;
        }
        default:
            return false;
    }
}
