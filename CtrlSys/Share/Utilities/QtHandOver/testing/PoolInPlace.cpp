// Qt's GUI library splits an image conversion, a smooth scaling or a fill of many rows into parts
// that the global thread pool runs while the calling thread waits for them (the painting and
// saving of a widget grabbed as a screenshot). The pool hands each part over under Qt's own
// futex-based locks, which ThreadSanitizer cannot see in the uninstrumented library: what the
// library allocates, copies and frees on the pool's threads then looks unordered. In a Qt test
// program of the ThreadSanitizer build this definition comes before the library's for every call
// from the GUI library, the only caller of this overload: each part runs at once on the calling
// thread, as the GUI library itself does when its caller is one of the pool's threads. The parts
// fill separate rows, so the pixels are the same.
#include <QThreadPool>

#include <functional>

void QThreadPool::start(std::function<void()> functionToRun, int /*priority*/) { functionToRun(); }
