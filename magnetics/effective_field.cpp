#include "magnetics/effective_field.h"

#include <algorithm>
#include <cmath>

namespace velmorin::magnetics {

double Energies::Magnitude() const {
    return std::fabs(exchange) + std::fabs(anisotropy) + std::fabs(zeeman) + std::fabs(demag);
}

EffectiveField::EffectiveField(Film film, FieldOptions options)
    : film_(std::move(film)),
      team_(std::max(1, options.threads)),
      exchange_(film_),
      anisotropy_(film_),
      zeeman_(film_),
      rows_(static_cast<std::size_t>(film_.mesh.ny)) {
    if (options.demag) demag_.emplace(film_.mesh, team_);
}

std::size_t EffectiveField::Bytes(const Mesh& mesh, const FieldOptions& options) {
    // Ms per cell and the film's flags, the tables of exchange (four weights
    // per cell, for a masked film) and anisotropy, the rows' sums.
    std::size_t bytes = mesh.Cells() * (6 * sizeof(double) + 1) + mesh.ny * 4 * sizeof(double);
    if (options.demag) bytes += Demag::Bytes(mesh, std::max(1, options.threads));
    return bytes;
}

void EffectiveField::LocalRow(int iy, const VectorField& m, VectorField& h, bool energy) {
    std::array<double, 3>& sums = rows_[static_cast<std::size_t>(iy)];
    sums[2] = zeeman_.SetRow(iy, m, h, energy);
    sums[0] = exchange_.AddRow(iy, m, h, energy);
    sums[1] = anisotropy_.AddRow(iy, m, h, energy);
}

void EffectiveField::Evaluate(const VectorField& m, VectorField& h, Energies* energies) {
    const bool e = energies != nullptr;
    Energies sum;
    if (demag_) {
        const auto local = [&](int iy) { LocalRow(iy, m, h, e); };
        const RowWork others(local);
        sum.demag = demag_->AddField(m, film_.ms, h, e, &others);
    } else {
        detail::ForEach(team_, film_.mesh.ny, [&](int iy, int) { LocalRow(iy, m, h, e); });
    }
    if (e) {
        double terms[3] = {0, 0, 0};
        for (const auto& row : rows_) {
            for (int t = 0; t < 3; ++t)
                terms[t] += row[static_cast<std::size_t>(t)];
        }
        sum.exchange = exchange_.Energy(terms[0]);
        sum.anisotropy = anisotropy_.Energy(terms[1]);
        sum.zeeman = zeeman_.Energy(terms[2]);
        *energies = sum;
    }
    ++evaluations_;
}

double MaxTorque(const Film& film, const VectorField& m, const VectorField& h) {
    double largest = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!film.Free(i)) continue;
        const Vec3 t = Cross(m.At(i), h.At(i));
        largest = std::max(largest, Dot(t, t));
    }
    return std::sqrt(largest);
}

}  // namespace velmorin::magnetics
