// The worker pool on which live streams decode and render. The main window
// owns it (16 workers) and hands it over at start-up; streams pick their
// worker by their sequence number, so one stream's packets run in order.
#pragma once

class CThreadPool;

// Not owned; null takes the pool away. The pool must outlive every stream.
void SetLiveDecodePool(CThreadPool *pool);
// The pool, or null while none is set (live streams then drop every packet).
CThreadPool *LiveDecodePool();
