// Worker threads of the library: every receive, send or session thread starts one way,
// on the pool when the library was initialised with the pool flag, else as a thread of its
// own with a real stack. A closing function waits for the task with avm_worker_join.
#pragma once

#include <memory>

namespace pellium {

using avm_task = void (*)(void* arg);

struct WorkerDone;  // completion of one task

struct WorkerHandle {
  std::shared_ptr<WorkerDone> done;
  bool started = false;
};

// Starts the task; false when no thread could be started or submitted.
bool avm_worker_start(WorkerHandle* h, avm_task task, void* arg);
// Waits until the task has returned (and joins a thread of its own). A task's loops are
// all bounded, so this wait is too; it returns at once for a handle never started.
void avm_worker_join(WorkerHandle* h);
// Called by the task itself when nobody will join it: its thread is let go.
void avm_worker_detach(WorkerHandle* h);
// True while the task has not returned.
bool avm_worker_running(const WorkerHandle* h);

struct PoolWorker;
// Hands the task to an idle pool worker (growing the pool when none is idle).
PoolWorker* avms_threadpool_submit(avm_task task, void* arg);
int avms_threadpool_size();
int avms_threadpool_step();

}  // namespace pellium
