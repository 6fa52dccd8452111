"""The measuring module's statistics, interleaving and run records."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import measure  # noqa: E402

BIG = 64 * 1024 * 1024  # clearly above an interpreter's own resident set


def test_spread_and_ratio_take_medians_per_round():
    assert measure.spread([3.0, 1.0, 2.0]) == measure.Spread(2.0, 1.0, 3.0)
    assert measure.spread([4.0, 1.0, 2.0, 3.0]).median == 2.5
    # Per-round ratios 2, 1, 4: their median is 2, while the ratio of the
    # medians (2 / 2) would say 1.
    assert measure.ratio([2.0, 3.0, 8.0], [1.0, 3.0, 2.0]) == measure.Spread(2.0, 1.0, 4.0)
    with pytest.raises(ValueError):
        measure.ratio([1.0, 2.0], [1.0])
    # Throughput from seconds: 10 MB in 2 (1-5) s is 5 (2-10) MB/s.
    assert measure.Spread(2.0, 1.0, 5.0).scaled(10.0) == measure.Spread(5.0, 2.0, 10.0)


def test_interleave_alternates_order_and_limits_slow_variants():
    order = []

    def variant(name):
        def fn():
            order.append(name)
            return len(order)
        return fn

    results = measure.interleave({n: variant(n) for n in "abc"}, rounds=4, runs={"c": 1})
    assert "".join(order) == "abc" + "ba" + "ab" + "ba"
    assert results == {"a": [1, 5, 6, 9], "b": [2, 4, 7, 8], "c": [3]}


def test_run_records_a_process_and_its_failure(tmp_path):
    out = tmp_path / "out"
    code = f"import sys; b = bytearray({BIG}); b[::4096] = b'x' * len(b[::4096]); print('hi')"
    sample = measure.run([sys.executable, "-c", code], stdout=str(out))
    assert out.read_text() == "hi\n"
    assert sample.peak_kib > BIG // 1024
    assert sample.wall > 0 and sample.cpu > 0
    with pytest.raises(measure.RunError, match="went wrong"):
        measure.run([sys.executable, "-c", "import sys; sys.exit('went wrong')"])


def test_call_returns_the_result_and_the_memory_it_grew_by():
    def allocate():
        block = bytearray(BIG)
        block[::4096] = b"x" * len(block[::4096])
        return len(block)

    result, sample = measure.call(allocate)
    assert result == BIG
    if sample.peak_kib is None:
        pytest.skip("this system does not let a process reset its peak resident set")
    assert 0.9 * BIG // 1024 <= sample.peak_kib < 2 * BIG // 1024
    # A call that allocates nothing is not charged with the earlier peak.
    assert measure.call(len, b"")[1].peak_kib < BIG // 1024 // 4


def test_spread_formats_each_number_and_pads_the_whole():
    assert f"{measure.Spread(2.0, 1.0, 3.5):15.1f}" == "  2.0 (1.0-3.5)"


def test_run_peak_is_the_program_s_not_the_interpreter_s():
    if not os.access(measure.GNU_TIME, os.X_OK):
        pytest.skip("GNU time is not installed")
    ballast = bytearray(BIG)  # makes this interpreter far larger than the child
    ballast[::4096] = b"x" * len(ballast[::4096])
    assert measure.run(["true"]).peak_kib < BIG // 1024 // 4
