// The DOM waits (waitFor, findBy…) check again on every change of the
// document, so they end as soon as what they wait for shows. Their own limit
// stays below the test's, so that a loaded machine is no failure and a wait
// that never succeeds still reports what the screen shows.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 50_000 });
