"""The cluster runner: one task per file on a running Dask scheduler."""

import time

from .task import FAILED, new_record, run_task

_TICK = 0.1  # how often the loop looks for finished tasks


class SetupError(Exception):
    """The cluster cannot be used (no scheduler, wrong TLS settings)."""


def security_for(address, ca_file=None, cert=None, key=None):
    """The distributed.Security for the scheduler at address, or None to use
    Dask's configuration (distributed.comm.tls.*). Certificates are for tls://
    addresses only; a tls:// address with none of them relies on the
    configuration."""
    given = ca_file or cert or key
    if not given:
        return None
    if not address.startswith("tls://"):
        raise ValueError("--tls-ca-file, --tls-cert and --tls-key need a tls:// scheduler address")
    from distributed.security import Security

    return Security(tls_ca_file=ca_file, tls_client_cert=cert, tls_client_key=key, require_encryption=True)


def run_cluster(address, jobs, sink, security=None):
    """One task per file on the Dask scheduler at address.

    A task whose worker dies is run again elsewhere by the scheduler; the
    atomic rename means that the lost attempt left no output. On Ctrl-C the
    tasks not yet started are cancelled; those running finish on their
    workers. Row progress is not reported from the cluster: the bar moves
    per file.
    """
    from distributed import Client, as_completed

    try:
        client = Client(address, security=security)
    except Exception as e:
        raise SetupError(f"cannot connect to the scheduler at {address}: {e}") from None
    futures = []
    try:
        futures = client.map(
            run_task, [j.src for j in jobs], [j.dst for j in jobs], [j.options for j in jobs], pure=False
        )
        index_of = {f.key: i for i, f in enumerate(futures)}
        pending = as_completed(futures)
        while not pending.is_empty():
            for future in pending.next_batch(block=False):
                try:
                    record = future.result()
                except Exception as error:  # e.g. KilledWorker: its workers kept dying
                    record = new_record(FAILED, f"cluster task failed: {type(error).__name__}: {error}")
                sink.finished(index_of[future.key], record)
            sink.tick()
            time.sleep(_TICK)
    except BaseException:
        if futures:
            try:
                client.cancel(futures)
            except Exception:
                pass
        raise
    finally:
        client.close()
