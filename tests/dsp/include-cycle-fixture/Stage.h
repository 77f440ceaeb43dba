#pragma once
// A stage whose unit includes the table that includes the stage: the cycle the check must find.
struct Stage;
