// The engine's states as OVF 2.0 and its tables, read back as other tools'
// files are (ovf_reader.h, data_table.h).
#include "export/magnetics_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "export/data_table.h"
#include "export/ovf_file.h"
#include "export/ovf_reader.h"
#include "tests/scratch_dir.h"

namespace velmorin {
namespace {

// The field's OVF file as one string.
std::string OvfBytes(const VectorField& field, OvfData data) {
    std::string bytes;
    const bool written = WriteOvf(field, data, [&bytes](std::string_view piece) {
        bytes += piece;
        return true;
    });
    EXPECT_TRUE(written);
    return bytes;
}

magnetics::Film SmallFilm() {
    return magnetics::Film::Uniform({5, 3, 4e-9, 2.5e-9, 3e-9}, {});
}

magnetics::VectorField RandomState(const magnetics::Film& film) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    magnetics::VectorField m(film.mesh.Cells());
    for (std::size_t i = 0; i < m.size(); ++i)
        m.Set(i, {u(rng), u(rng), u(rng)});
    magnetics::Normalize(film, m);
    return m;
}

// A state written as text or Binary 8 reads back to the same bits, on a
// box that is exactly the film, and is taken as a start state of the film.
TEST(MagnetizationOvf, ReadsBackToTheBitsOnTheFilmsBox) {
    const magnetics::Film film = SmallFilm();
    const magnetics::VectorField m = RandomState(film);
    for (const OvfData data : {OvfData::kText, OvfData::kBinary8}) {
        const std::string bytes = OvfBytes(MagnetizationOvf(film, m, "m", {"ms: 800 kA/m"}), data);
        const Checked<OvfField> read = OvfFieldFromBytes(bytes);
        ASSERT_TRUE(read.ok()) << read.Reason();
        const OvfField& f = read.Value();
        EXPECT_EQ(f.mesh_unit, "m");
        EXPECT_EQ(f.lower, (std::array<double, 3>{0, 0, 0}));
        EXPECT_DOUBLE_EQ(f.upper[0], 5 * 4e-9);
        EXPECT_DOUBLE_EQ(f.upper[1], 3 * 2.5e-9);
        EXPECT_DOUBLE_EQ(f.upper[2], 3e-9);
        const Checked<magnetics::VectorField> back = StateFromOvf(f, film);
        ASSERT_TRUE(back.ok()) << back.Reason();
        // Normalising a unit vector may move its last bit; writing does not.
        for (std::size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(f.values[3 * i], m.x[i]);
            EXPECT_EQ(f.values[3 * i + 2], m.z[i]);
            EXPECT_NEAR(back.Value().y[i], m.y[i], 1e-15);
        }
    }
}

// A start file refused: another mesh (counts, sizes, layers), another value
// count, no length for a unit, a magnetic cell without a direction.
TEST(MagnetizationOvf, StartOnAnotherMeshIsRefused) {
    const magnetics::Film film = SmallFilm();
    const magnetics::VectorField m = RandomState(film);
    const OvfField good =
        OvfFieldFromBytes(OvfBytes(MagnetizationOvf(film, m, "m", {}), OvfData::kText)).Value();
    const auto refusal = [&](auto change) {
        OvfField f = good;
        change(f);
        return StateFromOvf(f, film).Reason();
    };
    EXPECT_NE(refusal([](OvfField& f) { f.nodes[0] = 4; })
                  .find("has a mesh of 4 x 3 x 1 cells of 4 x 2.5 x 3 nm, not the film's 5 x 3 x 1 "
                        "cells of 4 x 2.5 x 3 nm"),
              std::string::npos);
    EXPECT_NE(refusal([](OvfField& f) { f.step[1] *= 1.001; }).find("has a mesh of"),
              std::string::npos);
    EXPECT_EQ(refusal([](OvfField& f) { f.step[1] *= 1 + 1e-6; }), "") << "within 1e-4";
    EXPECT_NE(refusal([](OvfField& f) { f.nodes[2] = 2; }).find("5 x 3 x 2 cells"),
              std::string::npos);
    EXPECT_NE(refusal([](OvfField& f) { f.dimension = 1; }).find("3"), std::string::npos);
    EXPECT_NE(refusal([](OvfField& f) { f.mesh_unit = "furlong"; }).find("not a length"),
              std::string::npos);
    EXPECT_NE(refusal([](OvfField& f) {
                  f.values[3 * 7] = f.values[3 * 7 + 1] = f.values[3 * 7 + 2] = 0;
              }).find("no direction at cell (2, 1)"),
              std::string::npos);
    // In nm, as OOMMF may write it, the same mesh.
    EXPECT_EQ(refusal([](OvfField& f) {
                  f.mesh_unit = "nm";
                  for (double& s : f.step)
                      s *= 1e9;
              }),
              "");
}

// A start file of a larger mesh than the film's is refused before its values
// are read, by its mesh (not by its size); one of the film's mesh is read.
TEST(MagnetizationOvf, StartFileOfALargerMeshNamesItsMesh) {
    const velmorin_test::ScratchDir dir;
    const magnetics::Film film = SmallFilm();
    const magnetics::Film larger = magnetics::Film::Uniform({10, 3, 4e-9, 2.5e-9, 3e-9}, {});
    for (const OvfData data : {OvfData::kText, OvfData::kBinary8}) {
        const std::string path = (dir.path() / "larger.ovf").string();
        std::ofstream(path, std::ios::binary)
            << OvfBytes(MagnetizationOvf(larger, RandomState(larger), "m", {}), data);
        const Checked<OvfField> read = ReadStartFile(path, film);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.Reason(),
                  "has a mesh of 10 x 3 x 1 cells of 4 x 2.5 x 3 nm, not the film's 5 x 3 x 1 "
                  "cells of 4 x 2.5 x 3 nm");
        EXPECT_TRUE(ReadStartFile(path, larger).ok());
    }
}

// The tables are mumax3's kind: read back with their columns and units, the
// applied field found among the columns as for mumax3's own.
TEST(MagneticsTables, ReadBackWithTheirFieldColumn) {
    std::string text = StatesTableHeader();
    for (int k = 0; k < 3; ++k) {
        text += StatesTableRow({.point = k,
                                .branch = 1,
                                .along = 1e3 * k,
                                .external = {0, 1e3 * k, 0},
                                .mean = {0.5, 0.1 * k, 0},
                                .energies = {1e-19, 0, -2e-19, 0},
                                .max_torque = 1,
                                .settled = true,
                                .steps = 10});
    }
    const Checked<DataTable> table = DataTableFromText(text);
    ASSERT_TRUE(table.ok()) << table.Reason();
    EXPECT_EQ(table.Value().Rows(), 3u);
    EXPECT_EQ(table.Value().columns.size(), 20u);
    const Checked<TableField> field = FieldOfTable(table.Value(), 3);
    ASSERT_TRUE(field.ok()) << field.Reason();
    EXPECT_EQ(field.Value().name, "B_exty (T)");
    EXPECT_EQ(table.Value().At(2, field.Value().column), magnetics::kMu0 * 2e3);
    EXPECT_EQ(text.find("-0"), std::string::npos) << "no negative zeros";

    const std::string dynamics =
        DynamicsTableHeader() +
        DynamicsTableRow(
            {.time = 1e-12, .mean = {1, 0, 0}, .energies = {}, .external = {}, .max_torque = 0});
    const Checked<DataTable> d = DataTableFromText(dynamics);
    ASSERT_TRUE(d.ok()) << d.Reason();
    EXPECT_EQ(d.Value().columns[0], "t (s)");
    EXPECT_EQ(d.Value().At(0, 0), 1e-12);
}

}  // namespace
}  // namespace velmorin
