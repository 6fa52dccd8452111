"""The local runner: the jobs in this process, or on a pool of worker processes.

Runners report through a sink with three methods: finished(index, record)
when a job ends, moved(index, fraction) as a CM file's rows are coded, and
tick() now and then, so that progress lines appear on time.
"""

import collections
import contextlib
import multiprocessing
import multiprocessing.connection
import os
import signal
import time

from .task import FAILED, new_record, run_task

_TICK = 0.5  # how often the loops look at the clock while waiting for results
_ROW_REPORT_INTERVAL = 0.25  # at most this often a worker reports a file's rows


def _interrupt(signum, frame):
    raise KeyboardInterrupt()


@contextlib.contextmanager
def sigterm_interrupts():
    """Within this block SIGTERM acts as Ctrl-C: KeyboardInterrupt unwinds
    the run, and every atomic write on the way removes its temporary file.
    Signals are left alone outside the main thread, where Python cannot set
    them."""
    try:
        previous = signal.signal(signal.SIGTERM, _interrupt)
    except ValueError:
        yield
        return
    try:
        yield
    finally:
        signal.signal(signal.SIGTERM, previous)


def run_here(jobs, sink):
    """Every job in this process, in order."""
    for index, job in enumerate(jobs):
        record = run_task(job.src, job.dst, job.options, progress=lambda done, total: sink.moved(index, done / total))
        sink.finished(index, record)
        sink.tick()


def _worker_main(conn, parent_pid):
    # Ctrl-C reaches the whole process group; the parent alone decides, and
    # stops the workers with SIGTERM, which unwinds the task in progress.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, _interrupt)
    # A worker whose run was killed must not go on writing: ask the kernel
    # for SIGTERM when the parent dies (Linux), and check it has not already.
    try:
        import ctypes

        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM, 0, 0, 0)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    try:
        if os.getppid() != parent_pid:
            return
        while (message := conn.recv()) is not None:
            index, src, dst, options = message
            last = -_ROW_REPORT_INTERVAL  # the first report goes at once

            def rows(done, total, index=index):
                nonlocal last
                now = time.monotonic()
                if now - last >= _ROW_REPORT_INTERVAL:
                    last = now
                    conn.send(("moved", index, done / total))

            conn.send(("finished", index, run_task(src, dst, options, progress=rows)))
    except (KeyboardInterrupt, EOFError, OSError):
        return


class _Worker:
    def __init__(self, ctx):
        self.conn, child = ctx.Pipe()
        self.proc = ctx.Process(target=_worker_main, args=(child, os.getpid()), daemon=True)
        self.proc.start()
        child.close()
        self.task = None


def _died(exitcode):
    how = f"signal {-exitcode}" if exitcode is not None and exitcode < 0 else f"exit status {exitcode}"
    return new_record(FAILED, f"worker process died ({how})")


def run_pool(jobs, processes, sink):
    """Run the jobs, in order, on a pool of worker processes.

    A worker that dies fails only the file it was coding, and a new one takes
    its place. Ctrl-C (KeyboardInterrupt here) stops every worker with SIGTERM,
    which removes its temporary file.
    """
    ctx = multiprocessing.get_context("spawn")  # safe with the progress bar's thread
    queue = collections.deque(range(len(jobs)))
    workers = []

    def start_worker():
        worker = _Worker(ctx)
        workers.append(worker)
        feed(worker)

    def feed(worker):
        worker.task = queue.popleft() if queue else None
        job = jobs[worker.task] if worker.task is not None else None
        try:
            worker.conn.send(None if job is None else (worker.task, job.src, job.dst, job.options))
        except OSError:
            pass  # it died: its pipe or sentinel tells

    def serve(worker):
        """Take the worker's messages; replace it when it has died."""
        try:
            while worker.conn.poll():
                kind, index, value = worker.conn.recv()
                if kind == "moved":
                    sink.moved(index, value)
                else:
                    sink.finished(index, value)
                    feed(worker)
                    return
            if worker.proc.is_alive():
                return
        except (EOFError, OSError):
            pass  # the pipe closed: the worker is gone
        worker.proc.join()
        sink.finished(worker.task, _died(worker.proc.exitcode))
        worker.conn.close()
        workers.remove(worker)
        if queue:
            start_worker()

    try:
        for _ in range(min(processes, len(jobs))):
            start_worker()
        while busy := [w for w in workers if w.task is not None]:
            waitables = [w.conn for w in busy] + [w.proc.sentinel for w in busy]
            ready = set(multiprocessing.connection.wait(waitables, _TICK))
            for worker in busy:
                if worker.conn in ready or worker.proc.sentinel in ready:
                    serve(worker)
            sink.tick()
        for worker in workers:
            worker.proc.join()
    finally:
        for worker in workers:
            if worker.proc.is_alive():
                worker.proc.terminate()
        deadline = time.monotonic() + 10
        for worker in workers:
            worker.proc.join(max(0.0, deadline - time.monotonic()))
            if worker.proc.is_alive():
                worker.proc.kill()
                worker.proc.join()
