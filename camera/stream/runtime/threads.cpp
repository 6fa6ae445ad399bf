/*
 * Runs a task either on a thread of its own or on a reusable pool worker, and lets the starter
 * wait for its end the same way in both cases. avm_worker_start wraps the task in a Job, which
 * RunJob executes before reporting through a WorkerDone shared by job and handle. Pool workers sit
 * in a linked list, sleep on their own condition variable and go back to it after a task. Where
 * both locks are held, the pool mutex is taken before the worker's.
 */
#include "camera/stream/runtime/threads.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"

namespace pellium {

struct WorkerDone {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool own_thread = false;
  pthread_t thread{};

  void Finish() {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    cv.notify_all();
  }
};

namespace {

struct Job {
  avm_task task;
  void* arg;
  std::shared_ptr<WorkerDone> done;
};

void RunJob(void* p) {
  auto* job = static_cast<Job*>(p);
  job->task(job->arg);
  // The reference is moved out before the job is deleted, so Finish() still has a live WorkerDone
  // even when the handle drops its own first.
  auto done = std::move(job->done);
  delete job;
  done->Finish();
}

bool StartThread(pthread_t* tid, void* (*fn)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, tun::kWorkerStackBytes);
  int rc = pthread_create(tid, &attr, fn, arg);
  pthread_attr_destroy(&attr);
  return rc == 0;
}

void* ThreadEntry(void* p) {
  RunJob(p);
  return nullptr;
}

}  // namespace

// ---- pool ----

struct PoolWorker {
  PoolWorker* next = nullptr;
  bool busy = false;  // guarded by the pool mutex
  bool run = true;
  pthread_t thread{};
  std::mutex mutex;  // guards wake, task and arg
  std::condition_variable cv;
  bool wake = false;
  avm_task task = nullptr;
  void* arg = nullptr;
};

namespace {

struct Pool {
  std::mutex mutex;
  PoolWorker* head = nullptr;
  int size = 0;
  int step = tun::kPoolDefaultStep;
};

Pool& WorkerPool() {
  static Pool* p = new Pool;
  return *p;
}

void* PoolMain(void* p) {
  auto* w = static_cast<PoolWorker*>(p);
  for (;;) {
    avm_task task;
    void* arg;
    {
      std::unique_lock<std::mutex> lock(w->mutex);
      w->cv.wait(lock, [w] { return w->wake; });
      w->wake = false;
      if (!w->run) return nullptr;
      task = w->task;
      arg = w->arg;
      w->task = nullptr;
    }
    if (task != nullptr) task(arg);
    // The worker's own lock is already released here, which keeps to the lock order of TakeIdle.
    // Since RunJob reports completion earlier, the worker of a joined task may still count as busy
    // for a moment.
    std::lock_guard<std::mutex> lock(WorkerPool().mutex);
    w->busy = false;
  }
}

int ClampStep(int step) {
  if (step < tun::kPoolMinStep) return tun::kPoolMinStep;
  if (step > tun::kPoolMaxStep) return tun::kPoolMaxStep;
  return step;
}

// Adds n workers; the pool mutex is held.
void Grow(Pool& pool, int n) {
  for (int i = 0; i < n; ++i) {
    auto* w = new PoolWorker;
    if (!StartThread(&w->thread, PoolMain, w)) {
      delete w;
      return;
    }
    w->next = pool.head;
    pool.head = w;
    ++pool.size;
  }
}

PoolWorker* TakeIdle(Pool& pool, avm_task task, void* arg) {
  for (PoolWorker* w = pool.head; w != nullptr; w = w->next) {
    if (w->busy) continue;
    w->busy = true;
    std::lock_guard<std::mutex> lock(w->mutex);
    w->task = task;
    w->arg = arg;
    w->wake = true;
    w->cv.notify_one();
    return w;
  }
  return nullptr;
}

}  // namespace

PoolWorker* avms_threadpool_submit(avm_task task, void* arg) {
  Pool& pool = WorkerPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (PoolWorker* w = TakeIdle(pool, task, arg)) return w;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The pool mutex stays held, so no other caller can take the new workers; a second round comes
    // only when the first could start none. With 20 workers all busy and the default step of 20,
    // one submission brings the pool to 40.
    Grow(pool, pool.step);
    if (PoolWorker* w = TakeIdle(pool, task, arg)) return w;
  }
  return nullptr;
}

int avms_threadpool_size() {
  std::lock_guard<std::mutex> lock(WorkerPool().mutex);
  return WorkerPool().size;
}

int avms_threadpool_step() {
  std::lock_guard<std::mutex> lock(WorkerPool().mutex);
  return WorkerPool().step;
}

// ---- worker start rule ----

bool avm_worker_start(WorkerHandle* h, avm_task task, void* arg) {
  auto done = std::make_shared<WorkerDone>();
  auto* job = new Job{task, arg, done};
  // The handle is filled before the task can run, so whoever the task hands itself to (a
  // loss notice on the timer thread, say) sees a complete handle to join.
  done->own_thread = !avm_pool_flag();
  h->done = done;
  h->started = true;
  bool ok = done->own_thread ? StartThread(&done->thread, ThreadEntry, job)
                             : avms_threadpool_submit(RunJob, job) != nullptr;
  if (!ok) {
    // No thread took the job, so it still belongs to this function; after a successful start
    // RunJob deletes it.
    delete job;
    h->done.reset();
    h->started = false;
  }
  return ok;
}

void avm_worker_join(WorkerHandle* h) {
  if (!h->started || !h->done) return;
  WorkerDone& d = *h->done;
  {
    std::unique_lock<std::mutex> lock(d.mutex);
    d.cv.wait(lock, [&d] { return d.done; });
  }
  // A pool worker outlives the task, so only a thread started for this task is joined.
  if (d.own_thread) pthread_join(d.thread, nullptr);
  h->done.reset();
  h->started = false;
}

void avm_worker_detach(WorkerHandle* h) {
  if (!h->started || !h->done) return;
  if (h->done->own_thread) pthread_detach(h->done->thread);
  h->done.reset();
  h->started = false;
}

bool avm_worker_running(const WorkerHandle* h) {
  if (!h->started || !h->done) return false;
  std::lock_guard<std::mutex> lock(h->done->mutex);
  return !h->done->done;
}

}  // namespace pellium

using namespace pellium;

extern "C" {

PELLIUM_API int libavms_threadpoll_init(int workers, int step) {
  Pool& pool = WorkerPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (workers > 0) Grow(pool, workers);
  if (step > 0) pool.step = step;
  // A step of 3 becomes 5 and one of 250 becomes 100, while zero or less keeps the current step.
  // The number of workers is not held to this range, and a repeated call adds more.
  pool.step = ClampStep(pool.step);
  return 0;
}

PELLIUM_API int libavms_threadpoll_free(void) {
  Pool& pool = WorkerPool();
  PoolWorker* w;
  {
    // The list is detached under the lock but its workers are joined without it: a finishing
    // worker needs the pool mutex to clear its busy flag, so holding it here would block the join
    // for ever.
    std::lock_guard<std::mutex> lock(pool.mutex);
    w = pool.head;
    pool.head = nullptr;
    pool.size = 0;
  }
  while (w != nullptr) {
    {
      std::lock_guard<std::mutex> wl(w->mutex);
      w->run = false;
      w->wake = true;
      w->cv.notify_one();
    }
    PoolWorker* next = w->next;
    // A worker finishes its current task first; tasks end when their handles close.
    pthread_join(w->thread, nullptr);
    delete w;
    w = next;
  }
  return 0;
}

}  // extern "C"
