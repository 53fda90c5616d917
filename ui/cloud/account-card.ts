// The account card of the vehicle setup view: sign-in form, status line, sign-out button, and
// the one note when the session cannot be kept in the desktop secret store.
import { find, setDisabled, setText } from "../kit/dom";
import { SIGN_IN_FIRST, type CatalogProfile, type CloudCatalog } from "./cloud-catalog";
import { NOT_CONFIGURED } from "./settings";

type AccountState = Pick<CloudCatalog<CatalogProfile>, "email" | "storageNote" | "signIn" | "signOut">;

export const ACCOUNT_CARD_MARKUP = `
<section id="account-card" class="card setup-form" aria-labelledby="account-title">
  <h3 id="account-title">Account</h3>
  <p id="account-status" class="setup-text">${SIGN_IN_FIRST}</p>
  <p id="account-note" class="footnote" hidden></p>
  <form id="account-form" class="setup-fields">
    <label class="setup-field"><span>Email</span>
      <input id="account-email" type="email" autocomplete="username" maxlength="120" spellcheck="false" /></label>
    <label class="setup-field"><span>Password</span>
      <input id="account-password" type="password" autocomplete="current-password" maxlength="128" /></label>
    <button id="account-sign-in" class="primary" type="submit">Sign in</button>
  </form>
  <button id="account-sign-out" class="secondary" type="button" hidden>Sign out</button>
</section>`;

export class AccountCard {
  private readonly status: HTMLElement;
  private readonly note: HTMLElement;
  private readonly form: HTMLFormElement;
  private readonly email: HTMLInputElement;
  private readonly password: HTMLInputElement;
  private readonly signInButton: HTMLButtonElement;
  private readonly signOutButton: HTMLButtonElement;

  // `root` holds the card's markup; `busy` is the view's busy flag. Without a configured cloud
  // the card is its one sentence: no form to fill in that could never be sent.
  constructor(
    root: ParentNode,
    private readonly catalog: AccountState,
    private readonly busy: () => boolean,
    private readonly configured = true,
  ) {
    this.status = find(root, "account-status");
    this.note = find(root, "account-note");
    this.form = find(root, "account-form");
    this.email = find(root, "account-email");
    this.password = find(root, "account-password");
    this.signInButton = find(root, "account-sign-in");
    this.signOutButton = find(root, "account-sign-out");
    this.form.addEventListener("submit", (event) => {
      event.preventDefault();
      void this.submit();
    });
    this.signOutButton.addEventListener("click", () => void this.catalog.signOut());
  }

  private async submit(): Promise<void> {
    if (this.busy()) return;
    const signedIn = await this.catalog.signIn(this.email.value, this.password.value);
    if (signedIn) this.password.value = "";
  }

  draw(): void {
    const email = this.catalog.email;
    const signedOut = this.configured ? SIGN_IN_FIRST : NOT_CONFIGURED;
    setText(this.status, email ? `Signed in as ${email}. Catalog saves use this account.` : signedOut);
    const note = this.catalog.storageNote;
    if (this.note.hidden !== (note === null)) this.note.hidden = note === null;
    setText(this.note, note ?? "");
    const formHidden = email !== null || !this.configured;
    if (this.form.hidden !== formHidden) this.form.hidden = formHidden;
    if (this.signOutButton.hidden !== (email === null)) this.signOutButton.hidden = email === null;
    setDisabled(this.signInButton, this.busy());
  }
}
