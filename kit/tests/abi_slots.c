/* A separately compiled caller in plain C, as a plugin written in C would
   be: it knows each interface only as a table of thiscall functions and
   calls every operation by its slot. */
#include <windows.h>

#include "kit/tests/abi_slots.h"

/* An interface pointer addresses an object whose first word points to its function table, so this
   reads that word and picks an entry. With 4-byte pointers, index 2 is the entry 8 bytes into the
   table. Neither pointer is checked: a null object faults here. */
#define SLOT(object, index) ((*(void***)(object))[index])

/* On 32-bit x86, __thiscall passes the first argument in ECX and the rest on the stack, which the
   callee pops. A parameter list that differs from the real method's would unbalance the stack. */
typedef HRESULT(__thiscall* StartSlot)(void*, HINSTANCE, HWND);
typedef HRESULT(__thiscall* StopSlot)(void*);
typedef void*(__thiscall* DestroySlot)(void*, UINT);
typedef LRESULT(__thiscall* HandleMessageSlot)(void*, HWND, UINT, WPARAM, LPARAM);
typedef HWND(__thiscall* GetWindowSlot)(void*);
typedef LRESULT(__thiscall* SendMessageSlot)(void*, UINT, WPARAM, LPARAM);
typedef BOOL(__thiscall* PostMessageSlot)(void*, UINT, WPARAM, LPARAM);
typedef HRESULT(__thiscall* GetCountSlot)(void*, LONG*);
typedef HRESULT(__thiscall* GetItemSlot)(void*, LONG, void**);
typedef HRESULT(__thiscall* CommandSlot)(void*, LONG, UINT);
typedef HRESULT(__thiscall* FindSlot)(void*, const char*, void**);
typedef HRESULT(__thiscall* ExecuteSlot)(void*, void*, UINT);

HRESULT CService_Start(void* service, HINSTANCE instance, HWND parent) {
    return ((StartSlot)SLOT(service, 0))(service, instance, parent);
}
HRESULT CService_Stop(void* service) { return ((StopSlot)SLOT(service, 1))(service); }
/* Slot 2 has the shape of Microsoft C++'s deleting destructor, which takes a hidden flags
   argument; C has to pass it explicitly. */
void* CService_DestroyService(void* service, UINT flags) {
    return ((DestroySlot)SLOT(service, 2))(service, flags);
}

/* The object travels as this, so window is the method's first declared parameter. */
LRESULT CWindow_HandleMessage(void* object, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ((HandleMessageSlot)SLOT(object, 0))(object, window, message, wParam, lParam);
}
HWND CWindow_GetWindow(void* object) { return ((GetWindowSlot)SLOT(object, 1))(object); }
LRESULT CWindow_SendMessage(void* object, UINT message, WPARAM wParam, LPARAM lParam) {
    return ((SendMessageSlot)SLOT(object, 2))(object, message, wParam, lParam);
}
BOOL CWindow_PostMessage(void* object, UINT message, WPARAM wParam, LPARAM lParam) {
    return ((PostMessageSlot)SLOT(object, 3))(object, message, wParam, lParam);
}

/* Slot numbers restart at 0 for each interface and follow declaration order: a method inserted
   earlier shifts every later index. */
HRESULT CList_GetCount(void* list, LONG* count) { return ((GetCountSlot)SLOT(list, 0))(list, count); }
HRESULT CList_GetItem(void* list, LONG index, void** item) {
    return ((GetItemSlot)SLOT(list, 1))(list, index, item);
}
HRESULT CList_Command(void* list, LONG index, UINT message) {
    return ((CommandSlot)SLOT(list, 2))(list, index, message);
}

/* The callee's HRESULT comes back unchanged, and node is passed through untouched. */
HRESULT CTree_Find(void* tree, const char* name, void** node) {
    return ((FindSlot)SLOT(tree, 0))(tree, name, node);
}
HRESULT CTree_Execute(void* tree, void* node, UINT message) {
    return ((ExecuteSlot)SLOT(tree, 1))(tree, node, message);
}
