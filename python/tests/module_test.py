"""The module against velmorin-cli: the same designs, values and refusals,
the exact model to the bit; and what Python callers may get wrong."""

import json
import math
import pickle
import threading

import numpy as np
import pytest

import velmorin

# A physical design small enough to run in a fraction of a second.
SMALL = dict(track_width="2um", stripe_height="1um", cell="0.1um")


def table_cells(text):
    """velmorin-cli table's CSV as rows of cell texts, without the headers."""
    lines = text.splitlines()
    return [line.split(",")[1:] for line in lines[1:]]


@pytest.mark.parametrize(
    "keywords, options, field",
    [
        ({}, [], "0.37"),
        ({}, [], "1"),
        ({}, [], "5e-324"),
        (dict(bias=0.8, rate=0.02, rows=12, cols=20, sweeps=101),
         ["--bias", "0.8", "--rate", "0.02", "--rows", "12", "--cols", "20", "--sweeps", "101"],
         "0.5"),
        (dict(SMALL, bias_angle="30deg"),
         ["--track-width", "2um", "--stripe-height", "1um", "--cell", "0.1um", "--bias-angle",
          "30deg"], "-0.4"),
    ],
    ids=["window-63", "window-0", "tiny-rounds-to-0", "exact-design", "physical"],
)
def test_angles_and_resistance_are_the_command_lines_to_the_bit(cli, keywords, options, field):
    design = velmorin.Design(**keywords)
    run = velmorin.run(design, field=float(field))
    expected = table_cells(cli.text("table", "--field", field, *options))
    exact = design.model == "exact"
    assert run.angles.dtype == (np.float32 if exact else np.float64)
    assert run.angles.shape == (len(expected), len(expected[0]))
    got = [[velmorin.window_text(float(a)) for a in row] for row in run.angles]
    assert got == expected
    resistance = cli.text("analyze", "--field", field, *options).splitlines()[0]
    assert velmorin.window_text(run.resistance) == resistance
    assert run.field == (float(np.float32(float(field))) if exact else float(field))


def test_transfer_curve_is_the_sweep_to_the_bit(cli):
    lines = cli.text("sweep").splitlines()
    assert lines[0] == "position,field,resistance"
    rows = [line.split(",") for line in lines[1:]][::-1]  # field order
    fields, resistances = velmorin.transfer_curve(velmorin.Design(), np.linspace(0, 1, 101))
    assert [velmorin.window_text(f) for f in fields] == [r[1] for r in rows]
    assert [velmorin.window_text(r) for r in resistances] == [r[2] for r in rows]


def test_physical_transfer_curve_is_the_sweeps(cli):
    options = ["--track-width", "2um", "--stripe-height", "1um", "--cell", "0.1um"]
    lines = cli.text("sweep", "--points", "11", *options).splitlines()
    assert lines[0] == "field,resistance_ohm"
    expected = [tuple(map(float, line.split(","))) for line in lines[1:]]
    curve = velmorin.transfer_curve(velmorin.Design(**SMALL), [f for f, _ in expected])
    assert list(zip(curve.fields, curve.resistances)) == expected
    assert curve.converged and curve.model == "physical" and curve.method == "current"
    assert len(curve) == 11


@pytest.mark.parametrize(
    "keywords, options",
    [
        ({}, []),
        (dict(rows=8, cols=12, points=21, resistance="current"),
         ["--rows", "8", "--cols", "12", "--points", "21", "--resistance", "current"]),
        (dict(SMALL, points=21, window=0.2),
         ["--track-width", "2um", "--stripe-height", "1um", "--cell", "0.1um", "--points", "21",
          "--window", "0.2"]),
    ],
    ids=["window", "exact-current", "physical"],
)
def test_metrics_are_the_command_lines_json(cli, keywords, options):
    expected = json.loads(cli.text("metrics", *options))
    assert velmorin.metrics(velmorin.Design(**keywords)) == expected


def typed(figures):
    """A dict's entries in order with their types: 1 and 1.0 differ here."""
    return [(key, type(value).__name__, value) for key, value in figures.items()]


@pytest.mark.parametrize(
    "keywords, options",
    [
        (dict(bias=1, points=5), ["--bias", "1", "--points", "5"]),
        (dict(points=5, resistance="current"), ["--points", "5", "--resistance", "current"]),
        (dict(SMALL, points=5), ["--track-width", "2um", "--stripe-height", "1um", "--cell",
                                 "0.1um", "--points", "5"]),
        (dict(track_width="400nm", stripe_height="100nm", thickness="5nm", cell="25nm",
              bias_field=(20e3, 0), points=3),
         ["--track-width", "400nm", "--stripe-height", "100nm", "--thickness", "5nm",
          "--cell", "25nm", "--bias-field", "20 0", "--points", "3"]),
    ],
    ids=["exact", "exact-current", "physical", "micromagnetic"],
)
def test_metrics_and_study_rows_hold_the_json_values_types_and_order(cli, keywords, options):
    expected = typed(json.loads(cli.text("metrics", *options)))
    design = velmorin.Design(**keywords)
    assert typed(velmorin.metrics(design)) == expected
    row = typed(velmorin.study([design], jobs=1)[0])
    assert row[0] == ("design", "int", 0) and row[-1] == ("error", "NoneType", None)
    assert row[1:-1] == expected


def test_numbers_are_read_from_their_shortest_text_as_the_command_line_reads_them():
    # 0.01 as a double, rounded once more to single, is not always the single
    # nearest 0.01's decimal; the text is.
    assert velmorin.Design(rate=0.01) == velmorin.Design(rate="0.01") == velmorin.Design()
    assert velmorin.Design(rate=np.float32(0.01)) == velmorin.Design()
    assert velmorin.Design(rows=np.int64(16), bias=1) == velmorin.Design()
    # A bare number is in SI units: metres, radians, ohm metres, plain ratios;
    # a str keeps the command line's units (degrees for an angle).
    assert velmorin.Design(bias_angle=math.pi / 4) == velmorin.Design(bias_angle="45")
    assert velmorin.Design(bias_angle=math.pi / 6) == velmorin.Design(
        bias_angle=repr(math.pi / 6) + " rad")
    assert velmorin.Design(bias_angle="30deg").parameters["bias_angle"] == "30 deg"
    assert velmorin.Design(thickness="0.02um").parameters["thickness"] == "20 nm"
    si = velmorin.Design(thickness=20e-9, track_width=4e-6, cell=5e-8, resistivity=2e-7,
                         amr_ratio=0.02, decay_length=5e-7, current_angle=0)
    assert si == velmorin.Design(thickness="20nm", track_width="4um", cell="0.05um")
    assert velmorin.Design(amr_ratio=0.025).parameters["amr_ratio"] == "2.5 %"
    assert velmorin.Design(resistivity=2.5e-7).parameters["resistivity"] == "25 µΩ·cm"


def test_designs_read_back_from_parameters_files_and_pickles(tmp_path):
    for design in [
        velmorin.Design(),
        velmorin.Design(bias=0.5, resistance="current"),
        velmorin.Design(**SMALL, stripe_ratio=20),
    ]:
        assert velmorin.Design(**design.parameters) == design
        design.save(tmp_path / "d.json")
        assert velmorin.Design.load(tmp_path / "d.json") == design
        assert velmorin.Design.load(str(tmp_path / "d.json")) == design
        assert pickle.loads(pickle.dumps(design)) == design
        assert eval(repr(design), {"velmorin": velmorin}) == design
        assert hash(velmorin.Design(**design.parameters)) == hash(design)
    assert velmorin.Design().model == "exact" and velmorin.Design().method == "bounds"
    physical = velmorin.Design(**SMALL)
    assert physical.model == "physical" and physical.method == "current"
    assert "stripe_ratio" not in physical.parameters


def test_design_files_are_the_command_lines(cli, tmp_path):
    path = tmp_path / "d.json"
    path.write_text('{"track-width": 3, "bias-angle": "30deg", "cell": "0.1um"}')
    design = velmorin.Design.load(path)
    assert design == velmorin.Design(track_width="3", bias_angle="30deg", cell="0.1um")
    expected = json.loads(cli.text("metrics", "--design", str(path), "--points", "5"))
    assert velmorin.metrics(velmorin.Design(**dict(design.parameters, points=5))) == expected


def test_physical_run_has_its_mesh_cell_size_and_current_density():
    run = velmorin.run(velmorin.Design(**SMALL), field=0.5)
    assert run.angles.shape == (11, 21)
    assert run.cell_size == pytest.approx((1e-7, 1e-7), rel=1e-12)
    cells = run.cell_current_density
    assert cells.shape == (10, 20, 2) and cells.dtype == np.float64
    # 1 mA through a 1 um x 20 nm cross-section: the mean Jx is 5e10 A/m^2.
    assert cells[:, :, 0].mean() == pytest.approx(5e10, rel=0.05)
    # At the nodes, on the grid of the angles: the mean of the cells around.
    nodes = run.current_density
    assert nodes.shape == (11, 21, 2) and nodes.dtype == np.float64
    assert np.array_equal(nodes[0, 0], cells[0, 0])
    assert np.allclose(nodes[0, 5], (cells[0, 4] + cells[0, 5]) / 2, rtol=1e-15)
    assert np.allclose(nodes[4, 7], cells[3:5, 6:8].mean(axis=(0, 1)), rtol=1e-15)
    assert np.array_equal(nodes[-1, -1], cells[-1, -1])
    assert run.converged and run.method == "current" and run.model == "physical"
    bounds = velmorin.run(velmorin.Design(**SMALL, resistance="bounds"))
    assert bounds.current_density is None and bounds.cell_current_density is None
    window = velmorin.run(velmorin.Design())
    assert window.cell_size == (1.0, 1.0) and window.current_density is None
    assert window.field == 0.0
    assert velmorin.run(velmorin.Design(resistance="current")).current_density.shape == (16, 32, 2)


def test_result_arrays_are_read_only_views_that_outlive_the_run():
    run = velmorin.run(velmorin.Design(**SMALL), field=1)
    angles = run.angles
    with pytest.raises(ValueError):
        angles[0, 0] = 1
    expected = angles.copy()
    del run
    assert np.array_equal(angles, expected)


def test_study_of_designs_runs_them_in_input_order_on_threads(cli, tmp_path):
    path = tmp_path / "study.csv"
    path.write_text("track-width,stripe-height,cell,bias-angle,points\n"
                    "2um,1um,0.1um,30deg,5\n"
                    "2um,1um,100nm,60deg,3\n"
                    "2,1,0.1,0.5,4\n")
    by_file = velmorin.study(path, jobs=3)
    designs = [velmorin.Design(**SMALL, bias_angle=angle, points=points)
               for angle, points in (("30deg", 5), ("60deg", 3), ("0.5", 4))]
    assert velmorin.study(designs, jobs=1) == by_file
    assert velmorin.study(str(path)) == by_file
    for k, (row, design) in enumerate(zip(by_file, designs)):
        assert row == dict(design=k, **velmorin.metrics(design), error=None)
    # The command line's rows, cell by cell.
    lines = cli.text("study", str(path)).splitlines()
    header = lines[0].split(",")
    assert len(lines) == 1 + len(by_file)
    for row, line in zip(by_file, lines[1:]):
        for name, cell in zip(header, line.split(",")):
            value = row[name]
            if cell == "":
                assert value is None, name
            elif isinstance(value, str):
                assert value == cell, name
            else:
                assert value == float(cell), name


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda tmp: velmorin.study(5), TypeError, "not int"),
        (lambda tmp: velmorin.study([velmorin.Design(), "bias"]), TypeError, "not str"),
        (lambda tmp: velmorin.study([velmorin.Design()], jobs=0), ValueError,
         "--jobs '0' is outside 1 to 1024"),
        (lambda tmp: velmorin.study([velmorin.Design()], jobs=True), TypeError, "not bool"),
        (lambda tmp: velmorin.study(tmp / "none.csv"), OSError, "No such file or directory"),
        (lambda tmp: velmorin.study(tmp), OSError, "is a directory"),
        (lambda tmp: velmorin.study(tmp / "bad.csv"), ValueError,
         "line 2, column 1 (rate): '1.5' is outside 0 to 1"),
    ],
    ids=["number", "not-a-design", "no-jobs", "bool-jobs", "missing", "folder", "bad-line"],
)
def test_studies_refused(tmp_path, call, error, words):
    (tmp_path / "bad.csv").write_text("rate\n1.5\n")
    with pytest.raises(error) as refused:
        call(tmp_path)
    assert words in str(refused.value)


def test_calls_from_several_python_threads_give_the_same_results():
    design = velmorin.Design(**SMALL)
    fields = np.linspace(-1, 1, 21)
    alone = velmorin.transfer_curve(design, fields).resistances
    results = [None] * 3

    def work(i):
        results[i] = velmorin.transfer_curve(design, fields).resistances

    threads = [threading.Thread(target=work, args=(i,)) for i in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for result in results:
        assert np.array_equal(result, alone)


# Values the command line refuses: the module raises ValueError with its words.
@pytest.mark.parametrize(
    "keywords, options",
    [
        (dict(rate=1.5), ["--rate", "1.5"]),
        (dict(rate=float("nan")), ["--rate", "nan"]),
        (dict(rate=float("inf")), ["--rate", "inf"]),
        (dict(rows=10**30), ["--rows", str(10**30)]),
        (dict(sweeps=400), ["--sweeps", "400"]),
        (dict(sweeps="4e2"), ["--sweeps", "4e2"]),
        (dict(track_width="3deg"), ["--track-width", "3deg"]),
        (dict(bias_angle="1 m"), ["--bias-angle", "1 m"]),
        (dict(resistance="ohm"), ["--resistance", "ohm"]),
        (dict(thickness="-1"), ["--thickness", "-1"]),
        (dict(base=1, amr=-1), ["--base", "1", "--amr", "-1"]),
        (dict(bias=1, track_width=4), ["--bias", "1", "--track-width", "4"]),
        (dict(cell=1.5e-6), ["--cell", "1.5"]),
        (dict(cell="0.9nm"), ["--cell", "0.9nm"]),
        (dict(rows=4096, cols=4096, resistance="current"),
         ["--rows", "4096", "--cols", "4096", "--resistance", "current"]),
        (dict(rate="0.5\x1b[31m"), ["--rate", "0.5\x1b[31m"]),
    ],
    ids=lambda v: repr(v)[:40],
)
def test_refused_designs_raise_value_error_with_the_command_lines_words(cli, keywords, options):
    expected = cli.refusal("analyze", *options)
    with pytest.raises(ValueError) as refused:
        velmorin.Design(**keywords)
    assert str(refused.value) == expected


@pytest.mark.parametrize(
    "design, field, options",
    [
        ({}, 1.5, ["--field", "1.5"]),
        ({}, -0.1, ["--field", "-0.1"]),
        ({}, "x", ["--field", "x"]),
        ({}, float("nan"), ["--field", "nan"]),
        (SMALL, -1.5, ["--field", "-1.5"] + ["--track-width", "2um", "--stripe-height", "1um",
                                             "--cell", "0.1um"]),
    ],
    ids=["above", "below", "text", "nan", "physical"],
)
def test_refused_fields_raise_value_error_with_the_command_lines_words(cli, design, field, options):
    expected = cli.refusal("analyze", *options)
    with pytest.raises(ValueError) as refused:
        velmorin.run(velmorin.Design(**design), field=field)
    assert str(refused.value) == expected


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda: velmorin.Design(rate=True), TypeError, "must be a str, int or float, not bool"),
        (lambda: velmorin.Design(rate=None), TypeError, "not NoneType"),
        (lambda: velmorin.Design(rate=[0.1]), TypeError, "not list"),
        (lambda: velmorin.Design(rate=np.bool_(True)), TypeError, "not numpy.bool_"),
        (lambda: velmorin.Design(rate=1j), TypeError, "not complex"),
        (lambda: velmorin.Design(colour=1), TypeError, "unexpected keyword argument 'colour'"),
        (lambda: velmorin.Design(**{"track-width": 4}), TypeError, "'track-width'"),
        (lambda: velmorin.Design(1), TypeError, "keyword arguments only"),
        (lambda: velmorin.Design(rate=b"0.1"), TypeError, "not bytes"),
        (lambda: velmorin.run("design"), TypeError, "incompatible function arguments"),
        (lambda: velmorin.run(velmorin.Design(), field=True), TypeError, "not bool"),
        (lambda: velmorin.run(velmorin.Design(), field=[0.5]), TypeError, "not list"),
        (lambda: velmorin.transfer_curve(velmorin.Design(), "0.5"), TypeError, "not str"),
        (lambda: velmorin.transfer_curve(velmorin.Design(), 0.5), TypeError, "not float"),
        (lambda: velmorin.transfer_curve(velmorin.Design(), None), TypeError, "not NoneType"),
        (lambda: velmorin.transfer_curve(velmorin.Design(), [0.5, None]), TypeError,
         "not NoneType"),
        (lambda: velmorin.transfer_curve(velmorin.Design(), np.zeros((2, 2))), ValueError,
         "one-dimensional"),
        (lambda: velmorin.transfer_curve(velmorin.Design(), np.float64(0.5)), TypeError,
         "must be a sequence of fields"),
        (lambda: velmorin.transfer_curve(velmorin.Design(), [0, 2]), ValueError,
         "fields[1] '2' is outside 0 to 1"),
        (lambda: velmorin.transfer_curve(velmorin.Design(**SMALL), [0, float("inf")]),
         ValueError, "fields[1] 'inf' is not a decimal number"),
        (lambda: velmorin.metrics(None), TypeError, "incompatible function arguments"),
        (lambda: velmorin.write_ovf("x.ovf", velmorin.Design()), TypeError,
         "incompatible function arguments"),
        (lambda: velmorin.Design.load(42), TypeError, "expected str, bytes or os.PathLike"),
        (lambda: velmorin.Design.load("/nonexistent/d.json"), FileNotFoundError,
         "No such file or directory"),
        (lambda: velmorin.Design.load("/"), OSError, "'/' is a directory, not a regular file"),
        (lambda: velmorin.window_text("1"), TypeError, "incompatible function arguments"),
    ],
    ids=lambda v: v if isinstance(v, str) else None,
)
def test_wrong_calls_raise_and_name_what_is_wrong(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)


def test_edge_values_run_or_are_refused_without_a_crash():
    assert len(velmorin.transfer_curve(velmorin.Design(), [])) == 0
    assert velmorin.run(velmorin.Design(), field=-0.0).field == 0.0
    assert velmorin.run(velmorin.Design(), field=np.float32(0.37)).field == float(np.float32(0.37))
    assert velmorin.run(velmorin.Design(rows=3, cols=3), field=1).angles.shape == (3, 3)
    assert velmorin.run(velmorin.Design(sweeps=1), field=1).angles.shape == (16, 32)
    with pytest.raises(ValueError):
        velmorin.Design(rows=2**63)
    with pytest.raises(ValueError):
        velmorin.Design(points=-(2**100))


def test_design_files_that_are_refused_name_the_key(tmp_path):
    path = tmp_path / "d.json"
    for text, words in [
        ('{"colour": 1}', "unknown key 'colour'"),
        ('{"rate": 1.5}', "key 'rate': '1.5' is outside 0 to 1"),
        ('{"rate": true}', "true or false"),
        ("[1]", "not one JSON object"),
        ('{"rate": [1]}', "a list"),
        ("{", "not JSON"),
    ]:
        path.write_text(text)
        with pytest.raises(ValueError) as refused:
            velmorin.Design.load(path)
        assert str(refused.value) == "'%s': " % path + str(refused.value).split(": ", 1)[1]
        assert words in str(refused.value)
    with pytest.raises(OSError):
        velmorin.Design().save(tmp_path)  # a folder is not replaced


def test_metrics_warn_like_the_command_line():
    with pytest.warns(RuntimeWarning, match="not settled in 3 sweeps"):
        figures = velmorin.metrics(velmorin.Design(sweeps=3, points=3))
    assert figures["convergence_last_change"] > 1e-6
