// The runtime start-up of the page's program: the page calls main() when
// the user starts the show (browsers allow full screen and sound only after
// a click or a key), main() hands over to WinMain, and the process's exit
// status goes back to the page, which says that the show has ended.
#include "platform.h"

#include <cstdlib>

extern "C" void telvo_page_install(void);

int main()
{
    telvo_page_install();
    // Explicitly through exit(): main() has yielded to the browser by the
    // time WinMain returns, and a value returned from a resumed main() would
    // not reach the runtime.
    std::exit(WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW));
}
