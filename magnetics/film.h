// The film: its mesh of cells, its material, and the magnetization on it.
//
// Mesh. nx x ny x 1 cells of dx x dy x dz (metres), cell-centred: cell
// (ix, iy) spans [ix dx, (ix + 1) dx) x [iy dy, (iy + 1) dy) x [0, dz), its
// index ix + nx * iy (x, along the track, fastest; y across it, row 0 the
// air-bearing edge). One layer: the film's thickness is dz.
//
// Material. Ms (A/m) per cell: 0 outside the element, so a mask makes any
// shape; a cell of Ms 0 holds no moment and its faces are free surfaces to
// its neighbours. Exchange stiffness A (J/m), uniaxial anisotropy Ku (J/m^3)
// along a unit easy axis, Gilbert damping alpha (dimensionless), uniform
// over the magnetic cells. A cell marked fixed keeps its magnetization: it
// acts on the others (its field, its exchange) but never turns (a hard-bias
// magnet, a pinned edge).
//
// Magnetization. m, a unit vector in every magnetic cell and 0 in cells of
// Ms 0; averages are over the magnetic cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "magnetics/vector_field.h"

namespace velmorin::magnetics {

inline constexpr double kMu0 = 4e-7 * 3.14159265358979323846;  // T m / A
// Gyromagnetic ratio of the Landau-Lifshitz-Gilbert equation.
inline constexpr double kGamma = 1.7595e11;  // rad / (T s)

struct Mesh {
    int nx = 1, ny = 1;
    double dx = 1e-9, dy = 1e-9, dz = 1e-9;  // m

    std::size_t Cells() const { return static_cast<std::size_t>(nx) * ny; }
    double CellVolume() const { return dx * dy * dz; }
    friend bool operator==(const Mesh&, const Mesh&) = default;
};

// The largest mesh the engine takes: cells per side, and cells in all.
inline constexpr int kMaxCellsPerSide = 1 << 14;
inline constexpr std::size_t kMaxCells = std::size_t{1} << 24;

struct Material {
    double ms = 800e3;         // A/m
    double exchange = 13e-12;  // J/m
    double anisotropy = 0;     // Ku1, J/m^3
    Vec3 easy_axis{1, 0, 0};   // unit
    double damping = 0.02;     // alpha
    friend bool operator==(const Material&, const Material&) = default;
};

struct Film {
    Mesh mesh;
    Material material;
    std::vector<double> ms;           // per cell, A/m
    std::vector<std::uint8_t> fixed;  // per cell: 1 keeps its m

    // Every cell magnetic, of material.ms, none fixed.
    static Film Uniform(const Mesh& mesh, const Material& material);

    bool Magnetic(std::size_t i) const { return ms[i] > 0; }
    // Turns: magnetic and not fixed.
    bool Free(std::size_t i) const { return ms[i] > 0 && fixed[i] == 0; }
    double LargestMs() const;
};

// What is wrong with a film, worded for its parameter ("ms: ..."), or
// nothing: sizes > 0 and finite, counts within the limits, Ms >= 0 per cell
// and some cell magnetic, A >= 0, Ku finite, a non-zero easy axis, alpha >= 0.
std::optional<std::string> FilmFault(const Film& film);

// m everywhere along `direction` (normalised), 0 in cells of Ms 0.
VectorField UniformState(const Film& film, Vec3 direction);

// Sets m to 0 where Ms is 0 and normalises it elsewhere (a cell of m 0 there
// takes `fallback`).
void Normalize(const Film& film, VectorField& m, Vec3 fallback = {1, 0, 0});

// <m> over the magnetic cells.
Vec3 MeanMagnetization(const Film& film, const VectorField& m);

}  // namespace velmorin::magnetics
