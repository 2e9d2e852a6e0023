#pragma once
// The new sales document dialog; being written.
