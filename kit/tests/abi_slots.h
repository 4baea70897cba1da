/* Slot-by-slot calls from plain C (abi_slots.c). */
#ifndef CORVANE_ABI_SLOTS_H
#define CORVANE_ABI_SLOTS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Gives C and C++ callers one plain function per interface operation, with the object passed first
   as an untyped pointer. A void* carries no type, so no base adjustment can happen on the way. The
   caller must therefore convert to the exact interface base before calling. */
HRESULT CService_Start(void* service, HINSTANCE instance, HWND parent);
HRESULT CService_Stop(void* service);
void* CService_DestroyService(void* service, UINT flags);
LRESULT CWindow_HandleMessage(void* object, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND CWindow_GetWindow(void* object);
LRESULT CWindow_SendMessage(void* object, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CWindow_PostMessage(void* object, UINT message, WPARAM wParam, LPARAM lParam);
HRESULT CList_GetCount(void* list, LONG* count);
HRESULT CList_GetItem(void* list, LONG index, void** item);
HRESULT CList_Command(void* list, LONG index, UINT message);
HRESULT CTree_Find(void* tree, const char* name, void** node);
HRESULT CTree_Execute(void* tree, void* node, UINT message);

#ifdef __cplusplus
}
#endif

#endif
