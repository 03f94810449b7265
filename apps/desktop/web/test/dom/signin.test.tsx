import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDriveApp } from "../../src/state/context";
import { SignIn } from "../../src/screens/SignIn";
import { SignUp } from "../../src/screens/SignUp";
import { renderPage } from "./render";

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  window.localStorage.clear();
});

const features = { "GET /v1/auth/features": { status: 200, body: { signup: "open", passkeys: true } } };
const session = { accessToken: "a.b.c", refreshToken: "r", expiresIn: 3600, deviceId: "d", user: { id: "u" } };

function fill(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

describe("sign-in screens", () => {
  it("reading the page context outside its provider fails with its message", () => {
    const Probe = () => {
      useDriveApp();
      return null;
    };
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow("useDriveApp must be used inside <DriveAppProvider>");
  });

  it("a sign-up name of 121 characters is refused before anything is sent", async () => {
    const page = await renderPage(<SignUp />, features);
    fill("Name", "n".repeat(121));
    fill("E-mail", "new@example.test");
    fill("Password", "p".repeat(10));
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    expect(await screen.findByText("Use at most 120 characters.")).toBeTruthy();
    expect(page.sent.filter((r) => r.path === "/v1/auth/register")).toEqual([]);
  });

  it("sign-up sends the trimmed name, the device and the page language, then stores and shows home", async () => {
    const page = await renderPage(<SignUp />, { ...features, "POST /v1/auth/register": { status: 200, body: session } });
    fill("Name", "  Ada  ");
    fill("E-mail", "new@example.test");
    fill("Password", "p".repeat(10));
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    await waitFor(() => expect(page.navigated).toEqual([{ name: "home" }]));
    expect(page.sent.find((r) => r.path === "/v1/auth/register")!.body).toEqual({
      displayName: "Ada", email: "new@example.test", password: "p".repeat(10), device: { name: "d", platform: "linux" }, locale: "en",
    });
    expect(page.session.getAccessToken()).toBe("a.b.c");
  });

  it("a 401 shows invalid credentials; account_locked its notice", async () => {
    let answer = { status: 401, body: { code: "invalid_credentials" } };
    await renderPage(<SignIn />, { ...features, "POST /v1/auth/login": () => answer });
    fill("E-mail", "ada@example.test");
    fill("Password", "x");
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(await screen.findByText("The e-mail or password is not right.")).toBeTruthy();
    answer = { status: 403, body: { code: "account_locked" } };
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(await screen.findByText(/This account is locked/)).toBeTruthy();
  });

  it("the second step never offers passkey, and the e-mail code counts 60 s down", async () => {
    const page = await renderPage(<SignIn next="/files" />, {
      ...features,
      "POST /v1/auth/login": { status: 401, body: { code: "mfa_required", challengeToken: "ch", methods: ["passkey", "email", "totp"] } },
      "POST /v1/auth/mfa/email": { status: 204 },
      "POST /v1/auth/mfa/verify": { status: 200, body: session },
    });
    fill("E-mail", "ada@example.test");
    fill("Password", "pw");
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    await screen.findByText("Two-step verification");
    expect(screen.getAllByRole("radio").map((r) => (r as HTMLInputElement).value)).toEqual(["email", "totp"]);
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    await act(async () => {
      fireEvent.click(screen.getByTestId("send-code"));
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByTestId("send-code").textContent).toBe("Send again in 60 s");
    expect((screen.getByTestId("send-code") as HTMLButtonElement).disabled).toBe(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(59_000);
    });
    expect(screen.getByTestId("send-code").textContent).toBe("Send again in 1 s");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_000);
    });
    expect(screen.getByTestId("send-code").textContent).toBe("Send again");
    vi.useRealTimers();
    fill("Code", "246 810");
    fireEvent.click(screen.getByRole("button", { name: "Verify" }));
    await waitFor(() => expect(page.navigated).toEqual([{ name: "files" }]));
    expect(page.sent.find((r) => r.path === "/v1/auth/mfa/verify")!.body).toEqual({ challengeToken: "ch", method: "email", code: "246 810" });
  });
});
