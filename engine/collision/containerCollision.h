// The collision library's part of the containers' polygon queries and sweeps, installed at start-up.
#pragma once

/// Gives the containers the shared extruded list, unit-box polyhedron and early-out list.
void installContainerCollision();
void removeContainerCollision();
