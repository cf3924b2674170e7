// The effective field: the sum of the terms, in one place.
//
//     H_eff = H_ex + H_an + H_z + H_d                            (A/m)
//     E     = E_ex + E_an + E_z + E_d                            (J)
//
// Each term (exchange.h, anisotropy.h, zeeman.h, demag.h) adds its field
// and gives its energy from the same pass; the solvers (relax.h, llg.h,
// hysteresis.h) see only this. The terms of a cell and its neighbours go
// row by row, each row just before the demagnetization reads it (so m is
// read while it is in the cache); each row's energies are summed in row
// order. Everything costly is made once here: the demagnetization
// kernel (shared by every field of the mesh), the threads, the scratch
// memory; Evaluate() allocates nothing. The threads only split rows and
// column blocks, so the field is the same to the bit for any number of them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "magnetics/anisotropy.h"
#include "magnetics/demag.h"
#include "magnetics/detail/team.h"
#include "magnetics/exchange.h"
#include "magnetics/film.h"
#include "magnetics/zeeman.h"

namespace velmorin::magnetics {

struct Energies {
    double exchange = 0, anisotropy = 0, zeeman = 0, demag = 0;  // J

    double Total() const { return exchange + anisotropy + zeeman + demag; }
    // The scale of the energy: the sum of the terms' magnitudes.
    double Magnitude() const;
};

struct FieldOptions {
    bool demag = true;  // off: a film without its own field (a single Stoner-Wohlfarth cell)
    int threads = 1;
};

class EffectiveField {
  public:
    // Requires a film without a FilmFault. Throws std::bad_alloc, or
    // std::system_error when a thread cannot start.
    explicit EffectiveField(Film film, FieldOptions options = {});
    EffectiveField(const EffectiveField&) = delete;
    EffectiveField& operator=(const EffectiveField&) = delete;

    const Film& film() const { return film_; }
    Zeeman& zeeman() { return zeeman_; }
    const Zeeman& zeeman() const { return zeeman_; }
    Demag* demag() { return demag_ ? &*demag_ : nullptr; }
    int Threads() const { return team_.Size(); }
    detail::ThreadTeam& team() { return team_; }

    // H_eff (A/m) at m into `h`; the terms' energies into `energies` when
    // it is given.
    void Evaluate(const VectorField& m, VectorField& h, Energies* energies = nullptr);

    // Field evaluations so far (each over every cell).
    std::uint64_t Evaluations() const { return evaluations_; }

    // Memory an effective field of this mesh holds (bytes), beside m and h.
    static std::size_t Bytes(const Mesh& mesh, const FieldOptions& options);

  private:
    // The local terms of row iy into h, their row sums into rows_.
    void LocalRow(int iy, const VectorField& m, VectorField& h, bool energy);

    Film film_;
    detail::ThreadTeam team_;
    Exchange exchange_;
    UniaxialAnisotropy anisotropy_;
    Zeeman zeeman_;
    std::optional<Demag> demag_;
    std::uint64_t evaluations_ = 0;
    // Per row, the energy sums of exchange, anisotropy and Zeeman.
    std::vector<std::array<double, 3>> rows_;
};

// Largest |m x H| over the free cells (A/m): 0 at an equilibrium.
double MaxTorque(const Film& film, const VectorField& m, const VectorField& h);

}  // namespace velmorin::magnetics
