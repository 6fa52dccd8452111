"""The page of web/ in headless Chromium, driven as a person would: files in
through its one file input, results out through its download links, whose
bytes must be those of the native programs.

PPMCODECS_WEB_SCREENSHOT=FILE saves the page with results as a PNG.
"""

import base64
import os
import pathlib
import shutil
import subprocess

import pytest
from conftest import BIN, DATA

selenium = pytest.importorskip("selenium", reason="python3-selenium is not installed")
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# The WebAssembly build may run CM on its portable path: minutes at most for
# the images here, on a busy machine.
FINISH_SECONDS = 600


def add_files(page, paths):
    """Gives the files to the page's one file input, all at once."""
    inputs = page.find_elements(By.CSS_SELECTOR, 'input[type="file"]')
    assert len(inputs) == 1 and inputs[0].get_attribute("multiple") is not None
    inputs[0].send_keys("\n".join(str(p) for p in paths))


def wait_finished(page, count):
    def finished(driver):
        return driver.execute_script(
            "const cards = [...document.querySelectorAll('#results > li')];"
            "return cards.length === arguments[0] && !document.body.dataset.busy"
            " && cards.every(c => c.dataset.state === 'done' || c.dataset.state === 'failed');",
            count,
        )

    WebDriverWait(page, FINISH_SECONDS, poll_frequency=0.25).until(finished)


def download(page, name):
    """The bytes behind the page's a[download=NAME]."""
    links = page.find_elements(By.CSS_SELECTOR, f'a[download="{name}"]')
    assert len(links) == 1, f"the page offers {len(links)} links for {name}"
    encoded = page.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "fetch(arguments[0].href).then(r => r.blob()).then(blob => {"
        "  const reader = new FileReader();"
        "  reader.onload = () => done(reader.result.split(',')[1]);"
        "  reader.readAsDataURL(blob); });",
        links[0],
    )
    return base64.b64decode(encoded)


def card(page, file_name):
    for item in page.find_elements(By.CSS_SELECTOR, "#results > li"):
        if item.find_element(By.TAG_NAME, "h3").text == file_name:
            return item
    raise AssertionError(f"no result for {file_name}")


def native(tmp_path, program, *args):
    """The file a native program writes: its last argument."""
    subprocess.run([str(BIN / program), *map(str, args)], check=True, capture_output=True)
    return pathlib.Path(args[-1]).read_bytes()


def encoded_natively(tmp_path, ppm):
    """What cmenc and fsecodec c write for a PPM file (astro mode by its path)."""
    stem = ppm.name[: -len(ppm.suffix)]
    cm = native(tmp_path, "cmenc", ppm, tmp_path / f"native-{stem}.cm")
    fsc = native(tmp_path, "fsecodec", "c", ppm, tmp_path / f"native-{stem}.fsc")
    return cm, fsc


def test_images_give_the_programs_bytes_and_decode_identically(page, tmp_path):
    from PIL import Image

    ppm = tmp_path / "phu.ppm"
    shutil.copy(DATA / "cm-golden" / "w64_phu1or_alfann24_srgb8.ppm", ppm)
    # A PNG goes in as the pixels the browser decodes it to; the programs get
    # them as a PPM file. Its name selects astro mode for fsecodec.
    png_pixels = tmp_path / "ellipses-astro.ppm"
    shutil.copy(DATA / "fsecodec-golden" / "ellipses.ppm", png_pixels)
    png = tmp_path / "png" / "ellipses-astro.png"
    png.parent.mkdir()
    Image.open(png_pixels).save(png)
    # A PPM with a comment in its header: the programs store it as data, and
    # the page's links must too.
    commented = tmp_path / "commented.ppm"
    source = (DATA / "fsecodec-golden" / "w64_Nikon-D3-14bit_srgb8.ppm").read_bytes()
    commented.write_bytes(source.replace(b"P6\n", b"P6\n# made by hand\n", 1))

    add_files(page, [ppm, png, commented])
    wait_finished(page, 3)
    for name, ppm_path in [("phu", ppm), ("ellipses-astro", png_pixels), ("commented", commented)]:
        cm, fsc = encoded_natively(tmp_path, ppm_path)
        assert download(page, f"{name}.cm") == cm, name
        assert download(page, f"{name}.fsc") == fsc, name
    for file_name in ["phu.ppm", "ellipses-astro.png", "commented.ppm"]:
        checks = [cell.text for cell in card(page, file_name).find_elements(By.CSS_SELECTOR, "td.check")]
        assert checks == ["✓ identical"] * 2 or checks == ["identical"] * 2, (file_name, checks)
        assert card(page, file_name).find_element(By.CSS_SELECTOR, '[role="alert"]').text == ""
    if os.environ.get("PPMCODECS_WEB_SCREENSHOT"):
        page.save_screenshot(os.environ["PPMCODECS_WEB_SCREENSHOT"])


def test_containers_open_as_the_programs_decode_them_and_bad_files_are_reported(page, tmp_path):
    cm = tmp_path / "krita.cm"
    shutil.copy(DATA / "cm-golden" / "px_DJI-FC6310-16bit_srgb8_v4_krita.cm", cm)
    fsc = tmp_path / "nikon.fsc"
    shutil.copy(DATA / "fsecodec-golden" / "w64_Nikon-D3-14bit_srgb8.astro.fsc", fsc)
    damaged = tmp_path / "damaged.fsc"
    damaged.write_bytes(fsc.read_bytes()[:-200])
    not_a_container = tmp_path / "text.cm"
    not_a_container.write_bytes(b"hello, this is text\n")
    unknown = tmp_path / "notes.txt"
    unknown.write_bytes(b"nothing to see\n")
    # A CM image header announcing 65535 x 65535 pixels (LEB128 FF FF 03).
    huge = tmp_path / "huge.cm"
    huge.write_bytes(bytes([0x45, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0x03, 0x00]))
    # A CM image header with a zero width, which no encoder writes.
    zero = tmp_path / "zero.cm"
    zero.write_bytes(bytes([0x45, 0x00, 0x05]))

    add_files(page, [cm, fsc, damaged, not_a_container, unknown, huge, zero])
    wait_finished(page, 7)
    assert download(page, "krita.ppm") == native(tmp_path, "cmdec", cm, tmp_path / "krita.ppm")
    assert download(page, "nikon.ppm") == native(tmp_path, "fsecodec", "d", fsc, tmp_path / "nikon.ppm")
    assert download(page, "krita.png")[:8] == b"\x89PNG\r\n\x1a\n"
    for file_name, words in [
        ("damaged.fsc", "truncated"),
        ("text.cm", "not"),
        ("notes.txt", "unknown kind"),
        ("huge.cm", "too large"),
        ("zero.cm", "damaged"),
    ]:
        item = card(page, file_name)
        assert item.get_attribute("data-state") == "failed"
        assert words in item.find_element(By.CSS_SELECTOR, '[role="alert"]').text, file_name
    # The files that could be used are still there, with their links.
    assert card(page, "krita.cm").get_attribute("data-state") == "done"


def test_cancelling_a_cm_encode_stops_it_and_the_page_goes_on(page, tmp_path):
    big = tmp_path / "chelsea.ppm"
    shutil.copy(DATA / "sample" / "chelsea.ppm", big)
    small = tmp_path / "small.ppm"
    shutil.copy(DATA / "cm-golden" / "example9x9.ppm", small)
    add_files(page, [big])
    # The compression's Cancel is clicked in the page, in the same turn as its
    # progress is seen: chelsea takes about a second, and between two of the
    # driver's calls the compression could end and its button go.
    WebDriverWait(page, FINISH_SECONDS, poll_frequency=0.05).until(
        lambda driver: driver.execute_script(
            "const progress = document.querySelector('tr[data-codec=\"cm\"] progress[aria-label^=\"CM compressing\"]');"
            "if (!progress || !(progress.value > 0)) return false;"
            "progress.closest('td').querySelector('button.cancel').click();"
            "return true;"
        )
    )
    wait_finished(page, 1)
    row = card(page, "chelsea.ppm").find_element(By.CSS_SELECTOR, 'tr[data-codec="cm"]')
    assert row.get_attribute("data-state") == "cancelled"
    assert page.find_elements(By.CSS_SELECTOR, 'a[download="chelsea.cm"]') == []
    assert page.find_elements(By.CSS_SELECTOR, 'a[download="chelsea.fsc"]') != []
    # The page takes more work after the cancel.
    add_files(page, [small])
    wait_finished(page, 2)
    cm, fsc = encoded_natively(tmp_path, small)
    assert download(page, "small.cm") == cm
    assert download(page, "small.fsc") == fsc


def test_files_without_an_image_show_one_state_and_the_librarys_reason(page, tmp_path):
    """Files that are neither images nor containers: each card ends in one
    state. A file meant as a PPM says, in the library's words, why it holds
    no image, and is coded as the programs code it; the rest fail with their
    failure alone on the card."""
    source = (DATA / "cm-golden" / "w64_phu1or_alfann24_srgb8.ppm").read_bytes()
    files = {
        "junk.cm": b"junk that names no container kind",
        "junk.fsc": b"x",
        "text.txt": b"a text file\n",
        "empty.ppm": b"",
        "random.ppm": bytes((i * 97 + 13) % 251 for i in range(300)),
        "deep.ppm": b"P6\n2 2\n65535\n" + bytes(24),
        "short.ppm": source[:5000],
        # Separators only cmenc's reading takes: CM codes it as an image.
        "odd.ppm": b"P6\n2x2x255\n" + bytes(range(12)),
    }
    for name, data in files.items():
        (tmp_path / name).write_bytes(data)
    add_files(page, [tmp_path / name for name in files])
    wait_finished(page, len(files))

    def facts(name):
        return card(page, name).find_element(By.CSS_SELECTOR, ".facts").get_attribute("textContent")

    def alert(name):
        return card(page, name).find_element(By.CSS_SELECTOR, '[role="alert"]').get_attribute("textContent")

    for name in files:
        assert "waiting" not in facts(name) and "reading" not in facts(name), name
    for name in ["junk.cm", "junk.fsc", "text.txt"]:
        assert card(page, name).get_attribute("data-state") == "failed"
        assert facts(name) == "" and alert(name) != "", name
    for name, reason in [
        ("empty.ppm", 'does not start with "P6"'),
        ("random.ppm", 'does not start with "P6"'),
        ("deep.ppm", "maximum value"),
        ("odd.ppm", "unreadable"),
    ]:
        assert card(page, name).get_attribute("data-state") == "done", name
        assert reason in facts(name) and alert(name) == "", name
        cm, fsc = encoded_natively(tmp_path, tmp_path / name)
        stem = name[: -len(".ppm")]
        assert download(page, f"{stem}.cm") == cm, name
        assert download(page, f"{stem}.fsc") == fsc, name
    odd_checks = [cell.text for cell in card(page, "odd.ppm").find_elements(By.CSS_SELECTOR, "td.check")]
    assert odd_checks == ["identical", "an image: cmenc reads this header; not compared"]
    # cmenc refuses a PPM whose pixels end early; fsecodec stores it.
    assert "end before" in facts("short.ppm")
    assert card(page, "short.ppm").get_attribute("data-state") == "failed"
    assert alert("short.ppm").startswith("CM: ")
    assert download(page, "short.fsc") == native(tmp_path, "fsecodec", "c", tmp_path / "short.ppm", tmp_path / "s.fsc")


def test_the_banded_choice_codes_as_cmenc_bands_and_banded_files_open(page, tmp_path):
    from selenium.webdriver.support.ui import Select

    ppm = tmp_path / "ellipses.ppm"
    shutil.copy(DATA / "fsecodec-golden" / "ellipses.ppm", ppm)
    Select(page.find_element(By.ID, "cm-bands")).select_by_value("2")
    add_files(page, [ppm])
    wait_finished(page, 1)
    assert download(page, "ellipses.cm") == native(tmp_path, "cmenc", "--bands", "2", ppm, tmp_path / "native.cm")
    row = card(page, "ellipses.ppm").find_element(By.CSS_SELECTOR, 'tr[data-codec="cm"]')
    assert row.find_element(By.TAG_NAME, "th").text == "CM, 2 bands"
    assert row.find_element(By.CSS_SELECTOR, "td.check").text in ("identical", "✓ identical")
    # A banded file opens as any .cm: its facts say how it is banded.
    banded = tmp_path / "banded.cm"
    native(tmp_path, "cmenc", "--bands", "3", ppm, banded)
    add_files(page, [banded])
    wait_finished(page, 2)
    facts = card(page, "banded.cm").find_element(By.CSS_SELECTOR, ".facts").text
    assert "256 × 128 pixels, banded: 3 bands" in facts
    assert download(page, "banded.ppm") == native(tmp_path, "cmdec", banded, tmp_path / "banded.ppm")
