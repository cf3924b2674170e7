"""velmorin.bridge against velmorin-cli bridge: the same figures, the same
refusals, and the curve as NumPy arrays."""

import json

import numpy as np
import pytest

import velmorin

SMALL = dict(cell="0.25um", points=11)
SMALL_OPTIONS = ["--cell", "0.25um", "--points", "11"]


def test_bridge_is_the_command_lines(cli):
    got = velmorin.bridge(velmorin.Design(**SMALL), supply="3.3V", mismatch=0.005)
    expected = json.loads(cli.text("bridge", "--format", "json", "--supply", "3.3V",
                                   "--mismatch", "0.5", *SMALL_OPTIONS))
    curve = got.pop("curve")
    expected_curve = expected.pop("curve")
    assert got == expected
    for name, values in expected_curve.items():
        assert isinstance(curve[name], np.ndarray)
        assert curve[name].tolist() == values
    # V_out / V_s from the elements' resistances, R2 0.5 % above R3.
    plus, minus = curve["resistance_plus_ohm"], curve["resistance_minus_ohm"]
    ratio = plus * 1.005 / (minus + plus * 1.005) - minus / (plus + minus)
    np.testing.assert_allclose(curve["output_mv_per_v"], ratio * 1000, rtol=1e-12)


def test_a_table_of_temperatures(cli):
    got = velmorin.bridge(velmorin.Design(**SMALL), temperatures="-40:125:55")
    expected = json.loads(cli.text("bridge", "--format", "json", "--temperatures", "-40:125:55",
                                   *SMALL_OPTIONS))
    assert got == expected
    assert [t["temperature_c"] for t in got["temperatures"]] == [-40, 15, 70, 125]
    # Bare numbers are kelvin, as every bare number is in SI.
    kelvin = velmorin.bridge(velmorin.Design(**SMALL), temperatures=(250, 350, 50))
    assert [t["temperature_k"] for t in kelvin["temperatures"]] == [250, 300, 350]
    assert kelvin["temperatures"] == json.loads(cli.text(
        "bridge", "--format", "json", "--temperatures", "250K:350K:50", *SMALL_OPTIONS))["temperatures"]


@pytest.mark.parametrize(
    "keywords, options",
    [
        (dict(supply=0), ["--supply", "0"]),
        (dict(temperature="-5C"), ["--temperature", "-5C"]),
        (dict(temperature=900), ["--temperature", "900"]),
        (dict(temperatures="1:2"), ["--temperatures", "1:2"]),
    ],
    ids=["supply", "celsius-is-fine-but", "beyond-curie", "malformed-range"],
)
def test_refusals_are_the_command_lines(cli, keywords, options):
    status, _, err = cli.run("bridge", *SMALL_OPTIONS, *options, check=False)
    if status == 0:
        velmorin.bridge(velmorin.Design(**SMALL), **keywords)
        return
    with pytest.raises(ValueError) as refused:
        velmorin.bridge(velmorin.Design(**SMALL), **keywords)
    assert str(refused.value) == err[len("velmorin-cli: ") : -1]


def test_a_bare_mismatch_is_a_ratio():
    with pytest.raises(ValueError, match="^--mismatch '-1' is not a decimal number above -100"):
        velmorin.bridge(velmorin.Design(**SMALL), mismatch=-1)
    assert velmorin.bridge(velmorin.Design(**SMALL), mismatch=0.01)["mismatch"] == 1
    assert velmorin.bridge(velmorin.Design(**SMALL), mismatch="1%")["mismatch"] == 1


def test_wrong_types_and_models():
    with pytest.raises(TypeError):
        velmorin.bridge(velmorin.Design(**SMALL), voltage=5)
    with pytest.raises(TypeError):
        velmorin.bridge(velmorin.Design(**SMALL), supply=True)
    with pytest.raises(ValueError, match="physical or the micromagnetic model"):
        velmorin.bridge(velmorin.Design(bias=0.5))


def test_a_micromagnetic_bridge_is_the_command_lines(cli):
    design = velmorin.Design(ms=800e3, bias_field=(5e3, 0), **SMALL)
    got = velmorin.bridge(design)
    expected = json.loads(cli.text("bridge", "--format", "json", "--ms", "800",
                                   "--bias-field", "5,0", *SMALL_OPTIONS))
    curve = got.pop("curve")
    expected_curve = expected.pop("curve")
    assert got == expected
    assert got["hysteresis_mv_per_v"] > 0
    # Both branches of the path, in kA/m, the branches as words.
    assert curve["branch"] == expected_curve["branch"] == ["up"] * 11 + ["down"] * 11
    assert isinstance(curve["field_ka_m"], np.ndarray)
    assert curve["field_ka_m"].tolist() == expected_curve["field_ka_m"]
    assert curve["field_ka_m"][[0, 10, 21]].tolist() == [-20, 20, -20]


def test_a_study_of_bridges_is_the_command_lines(cli, tmp_path):
    path = tmp_path / "bridges.csv"
    path.write_text("cell,points,supply,mismatch\n0.25um,11,3.3,0.5\n0.25um,11,5,0\n")
    rows = velmorin.study(str(path), jobs=2)
    lines = cli.text("study", str(path)).splitlines()
    header = lines[0].split(",")
    assert len(rows) == 2
    for row, line in zip(rows, lines[1:]):
        cells = dict(zip(header, line.split(",")))
        assert row["error"] is None
        for name in ("supply", "mismatch", "power_mw", "sensitivity_at_zero_mv_per_v_per_full_field",
                     "detectivity_at_1hz_full_field_per_sqrt_hz", "delta_r_percent"):
            assert row[name] == float(cells[name]), name
        assert row["poles"] == cells["poles"] == "current"
    assert list(rows[0])[-1] == "error"
    with pytest.raises(ValueError, match="^a study of bridges runs on jobs threads"):
        velmorin.study(str(path), executor=object())


def test_a_micromagnetic_study_of_bridges_names_the_bridges_linear_range_apart(tmp_path):
    path = tmp_path / "bridges.csv"
    path.write_text("ms,bias-field,cell,points,supply\n800,5 0,0.25um,11,5\n")
    row = velmorin.study(str(path), jobs=1)[0]
    bridge = velmorin.bridge(velmorin.Design(ms=800e3, bias_field=(5e3, 0), **SMALL))
    assert row["bridge_linear_range_ka_m"] == bridge["linear_range_ka_m"]
    assert row["hysteresis_mv_per_v"] == bridge["hysteresis_mv_per_v"]
    assert row["linear_range_ka_m"] is not None  # the element's own


def typed(value):
    """A value with the types of all it holds, dicts in order: 1 and 1.0 differ here."""
    if isinstance(value, dict):
        return [(key, typed(item)) for key, item in value.items()]
    if isinstance(value, list):
        return [typed(item) for item in value]
    return (type(value).__name__, value)


@pytest.mark.parametrize(
    "keywords, options",
    [
        (dict(SMALL), SMALL_OPTIONS),
        (dict(SMALL, temperatures="-40:125:55"), ["--temperatures", "-40:125:55", *SMALL_OPTIONS]),
        (dict(SMALL, ms=800e3, bias_field=(5e3, 0)),
         ["--ms", "800", "--bias-field", "5,0", *SMALL_OPTIONS]),
    ],
    ids=["physical", "temperatures", "micromagnetic"],
)
def test_the_dict_holds_the_json_values_types_and_order(cli, keywords, options):
    temperatures = keywords.pop("temperatures", None)
    extra = {} if temperatures is None else dict(temperatures=temperatures)
    got = velmorin.bridge(velmorin.Design(**keywords), **extra)
    expected = json.loads(cli.text("bridge", "--format", "json", *options))
    curve, expected_curve = got.pop("curve", {}), expected.pop("curve", {})
    assert typed(got) == typed(expected)
    assert list(curve) == list(expected_curve)
    assert [typed(curve[name]) for name in curve if name == "branch"] == [
        typed(expected_curve[name]) for name in expected_curve if name == "branch"]


def test_a_study_row_holds_the_bridges_values_with_their_types(tmp_path):
    path = tmp_path / "bridges.csv"
    path.write_text("cell,points,supply,mismatch\n0.25um,11,3.3,0.5\n")
    row = velmorin.study(str(path), jobs=1)[0]
    bridge = velmorin.bridge(velmorin.Design(**SMALL), supply="3.3", mismatch="0.5")
    bridge.pop("curve")
    for name, value in bridge.items():
        key = "bridge_" + name if "bridge_" + name in row else name
        assert typed(row[key]) == typed(value), name
