// Stand-in until the configuration store is built: accepts everything.
#include "core/configuration.h"

HRESULT CheckConfiguration() { return S_OK; }
