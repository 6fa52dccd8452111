// Files are coded a few at a time; the rest wait their turn. Each call of the
// module runs in a worker of its own (a banded CM call in several), and CM
// holds about 100 MB of model tables in each while it works.
const CONCURRENCY = Math.max(1, Math.min(2, navigator.hardwareConcurrency || 2));

const waiting = [];
let running = 0;

function pump() {
    while (running < CONCURRENCY && waiting.length > 0) {
        const task = waiting.shift();
        running++;
        // The page is busy while any file is being worked on.
        document.body.dataset.busy = "true";
        task().finally(() => {
            running--;
            if (running === 0 && waiting.length === 0) delete document.body.dataset.busy;
            pump();
        });
    }
}

/** Runs task (a function returning a promise) when its turn comes. */
export function enqueue(task) {
    waiting.push(task);
    pump();
}
