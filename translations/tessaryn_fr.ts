<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AccessLevelDialog</name>
    <message>
        <source>Change access level</source>
        <translation>Modifier le niveau d&apos;accès</translation>
    </message>
    <message>
        <source>Choose the access level to give to %1.</source>
        <translation>Choisissez le niveau d&apos;accès à donner à %1.</translation>
    </message>
    <message>
        <source> Exclude from shared vault</source>
        <translation> Exclure du dossier partagé</translation>
    </message>
</context>
<context>
    <name>AddFieldButton</name>
    <message>
        <source>Add a field</source>
        <translation>Ajouter un champ</translation>
    </message>
</context>
<context>
    <name>App</name>
    <message>
        <source>Closing Tessaryn...</source>
        <translation>Fermeture de Tessaryn...</translation>
    </message>
</context>
<context>
    <name>AppDialog</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Connect a new device</source>
        <translation>Connecter un nouvel appareil</translation>
    </message>
    <message>
        <source>Scan this QR code or copy this URL on your new device.</source>
        <translation>Scannez ce QR code ou copiez cette URL sur votre nouvel appareil.</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Folder name</source>
        <translation>Nom du dossier</translation>
    </message>
    <message>
        <source>Select an account</source>
        <translation>Choisissez un compte</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Add a folder</source>
        <translation>Ajouter un dossier</translation>
    </message>
</context>
<context>
    <name>AppLinkSlots</name>
    <message>
        <source>We found some existing accounts which match some information provided in the link:

%1

Do you want to add this TOTP key to an existing account?</source>
        <translation>Nous avons trouvé des comptes existants qui correspondent à certaines informations fournies dans le lien&#xa0;:

%1

Voulez-vous ajouter cette clé TOTP à un compte existant&#xa0;?</translation>
    </message>
    <message>
        <source>We found an existing account which matches some information provided in the link:

Account name: %1
Login: %2

Do you want to add this TOTP key to this account?</source>
        <translation>Nous avons trouvé un compte existant qui correspond à certaines informations fournies dans le lien&#xa0;:

Nom du compte&#xa0;: %1
Connexion&#xa0;: %2

Voulez-vous ajouter cette clé TOTP à ce compte&#xa0;?</translation>
    </message>
    <message>
        <source>Do you want to create a new account for this TOTP key?</source>
        <translation>Voulez-vous créer un nouveau compte pour cette clé TOTP&#xa0;?</translation>
    </message>
    <message>
        <source>Choose the vault in which to add this contact.</source>
        <translation>Choisissez le coffre-fort dans lequel ajouter ce contact.</translation>
    </message>
    <message>
        <source>Choose the vault in which to add this TOTP code.</source>
        <translation>Choisissez le coffre-fort dans lequel vous voulez ajouter ce code TOTP.</translation>
    </message>
    <message>
        <source>Choose the vault associated with this connection / in which to import this connection.</source>
        <translation>Choisissez le coffre-fort associé à cette connexion / dans lequel importer cette connexion.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>PRO vault setup</source>
        <translation>Configuration d&apos;un coffre-fort PRO</translation>
    </message>
    <message>
        <source>A link asks to set up a PRO vault with the server %1. Continue only if you expected this link.</source>
        <translation>Un lien demande de configurer un coffre-fort PRO avec le serveur %1. Ne continuez que si vous attendiez ce lien.</translation>
    </message>
    <message>
        <source>A link asks to add a personal vault to this device with the code %1… Continue only if you started this pairing.</source>
        <translation>Un lien demande d&apos;ajouter un coffre-fort personnel sur cet appareil avec le code %1… Ne continuez que si vous avez lancé cet appairage.</translation>
    </message>
    <message>
        <source>Invalid format</source>
        <translation>Format incorrect</translation>
    </message>
    <message>
        <source>Invalid code</source>
        <translation>Code erroné</translation>
    </message>
    <message>
        <source>This invitation has been cancelled.</source>
        <translation>Cette invitation a été annulée.</translation>
    </message>
    <message>
        <source>You cannot be a trusted contact for yourself.</source>
        <translation>Vous ne pouvez pas être un contact de confiance pour vous-même.</translation>
    </message>
    <message>
        <source>Account edited</source>
        <translation>Compte modifié</translation>
    </message>
    <message>
        <source>Data update error: </source>
        <translation>Erreur de mise à jour des données&#xa0;: </translation>
    </message>
    <message>
        <source>Account %1 imported</source>
        <translation>Compte %1 importé</translation>
    </message>
    <message>
        <source>Cannot create account with imported data: %1</source>
        <translation>Impossible de créer un compte avec les données importées&#xa0;: %1</translation>
    </message>
    <message>
        <source>Cannot import data: %1</source>
        <translation>Impossible d&apos;importer les données&#xa0;: %1</translation>
    </message>
    <message>
        <source>Cannot connect: %1</source>
        <translation>Erreur de connexion&#xa0;: %1</translation>
    </message>
    <message>
        <source>This url does not belong to one of Tessaryn registered partners.</source>
        <translation>Cette URL n&apos;appartient à aucun des partenaires enregistrés de Tessaryn.</translation>
    </message>
    <message>
        <source>Device pairing</source>
        <translation>Appairage d&apos;un appareil</translation>
    </message>
</context>
<context>
    <name>AppLocalizations</name>
    <message>
        <source>Verifying %1...</source>
        <translation>Vérification de %1...</translation>
    </message>
</context>
<context>
    <name>AppServicesWrapper</name>
    <message>
        <source>Root folder</source>
        <translation>Dossier racine</translation>
    </message>
</context>
<context>
    <name>AppStartErrorTranslatedMessage</name>
    <message>
        <source>The app could not initialize.</source>
        <translation>L&apos;application n&apos;a pas pu s&apos;initialiser.</translation>
    </message>
    <message>
        <source>Do not uninstall the app because that would remove your data.</source>
        <translation>Ne désinstallez pas l&apos;application pour ne pas perdre vos données.</translation>
    </message>
    <message>
        <source>Write to %1.</source>
        <translation>Écrivez à %1.</translation>
    </message>
</context>
<context>
    <name>BrowserExtensionSetupsDialog</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>BrowserExtensionStatuses</name>
    <message>
        <source>Unidentified browser</source>
        <translation>Navigateur non identifié</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Authorized but disconnected</source>
        <translation>Autorisé mais non connecté</translation>
    </message>
    <message>
        <source>Not supported</source>
        <translation>Non supporté</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Déconnecté</translation>
    </message>
    <message>
        <source>Connect an unlisted browser</source>
        <translation>Connecter un navigateur non listé</translation>
    </message>
    <message>
        <source>Strengthened security mode</source>
        <translation>Mode sécurité renforcée</translation>
    </message>
    <message>
        <source>The administrator of your pro vault has made the strengthened security mode mandatory to authorize browser extensions.</source>
        <translation>L&apos;administrateur de votre coffre-fort pro a rendu obligatoire le mode de sécurité renforcée pour l&apos;autorisation des extensions de navigateur.</translation>
    </message>
    <message>
        <source>This reinforces the application&apos;s resilience against potential viruses present on your machine.</source>
        <translation>Cela renforce la résistance de l&apos;application contre d&apos;éventuels virus présents sur votre machine.</translation>
    </message>
    <message>
        <source>(Port %1 %2)</source>
        <translation>(Port %1 %2)</translation>
    </message>
    <message>
        <source>notified</source>
        <translation>notifié</translation>
    </message>
    <message>
        <source>not notified</source>
        <translation>non notifié</translation>
    </message>
    <message>
        <source>Browser detection failed.</source>
        <translation>Échec de la détection des navigateurs.</translation>
    </message>
    <message>
        <source>Failed to setup socket server. Browser extension communication will not work. Try to restart your computer.</source>
        <translation>Échec de la configuration du serveur socket. La communication avec l&apos;extension de navigateur ne fonctionnera pas. Essayez de redémarrer votre ordinateur.</translation>
    </message>
    <message>
        <source>First open a PRO vault.</source>
        <translation>Ouvrez d&apos;abord un coffre-fort PRO.</translation>
    </message>
    <message>
        <source>First open the vault %1 - %2.</source>
        <translation>Ouvrez d&apos;abord le coffre-fort %1 - %2.</translation>
    </message>
    <message>
        <source>Your installed browsers</source>
        <translation>Vos navigateurs installés</translation>
    </message>
    <message>
        <source>Page already opened</source>
        <translation>Page déjà ouverte</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
</context>
<context>
    <name>BrowserManualSetupScreen</name>
    <message>
        <source>Failed to setup socket server. Browser extension communication will not work. Try to restart your computer.</source>
        <translation>Échec de la configuration du serveur socket. La communication avec l&apos;extension de navigateur ne fonctionnera pas. Essayez de redémarrer votre ordinateur.</translation>
    </message>
    <message>
        <source>Browser setup</source>
        <translation>Configuration d&apos;un navigateur</translation>
    </message>
    <message>
        <source>Generating secrets...</source>
        <translation>Génération des secrets...</translation>
    </message>
    <message>
        <source>Waiting for browser extension to open the channel...</source>
        <translation>En attente de l&apos;ouverture du canal par l&apos;extension...</translation>
    </message>
    <message>
        <source>Secret encryption...</source>
        <translation>Chiffrement du secret...</translation>
    </message>
    <message>
        <source>Waiting for the key decryption in the browser extension...</source>
        <translation>En attente du déchiffrement de la clé dans l&apos;extension...</translation>
    </message>
    <message>
        <source>Verification of the extension...</source>
        <translation>Vérification de l&apos;extension...</translation>
    </message>
    <message>
        <source>The configuration delay has expired.</source>
        <translation>Le délai de configuration a expiré.</translation>
    </message>
    <message>
        <source>An error occurred.</source>
        <translation>Une erreur est survenue.</translation>
    </message>
    <message>
        <source>Hack attempt detected!</source>
        <translation>Tentative de piratage détectée&#xa0;!</translation>
    </message>
    <message>
        <source>Communication established with %1</source>
        <translation>Communication établie avec %1</translation>
    </message>
    <message>
        <source>Memorize this code.</source>
        <translation>Mémorisez ce code.</translation>
    </message>
    <message>
        <source>Activate code and continue in browser</source>
        <translation>Activer le code et continuer dans le navigateur</translation>
    </message>
    <message>
        <source>This authorization will have to be performed each time the app or the browser restarts.</source>
        <translation>Cette autorisation doit être refaite chaque fois que l&apos;application ou le navigateur redémarre.</translation>
    </message>
</context>
<context>
    <name>BulkFoldingStateButton</name>
    <message>
        <source>Expand all</source>
        <translation>Tout déplier</translation>
    </message>
    <message>
        <source>Collapse all</source>
        <translation>Tout replier</translation>
    </message>
</context>
<context>
    <name>ClipboardButton</name>
    <message>
        <source>Copy </source>
        <translation>Copier le </translation>
    </message>
    <message>
        <source>Could not copy content to clipboard.</source>
        <translation>La copie dans le presse-papier a échoué.</translation>
    </message>
    <message>
        <source> copied to clipboard</source>
        <translation> copié dans le presse-papier</translation>
    </message>
</context>
<context>
    <name>CloseButton</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>CodeCard</name>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
</context>
<context>
    <name>ConfigChangeToApprove</name>
    <message>
        <source>%1 wants to change the fallback protocol for the bank %2</source>
        <translation>%1 souhaite modifier le protocole de secours pour la banque %2</translation>
    </message>
    <message>
        <source>Request date: %1 at %2</source>
        <translation>Date de la demande&#xa0;: %1 à %2</translation>
    </message>
    <message>
        <source>Refuse</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>Approve the change</source>
        <translation>Approuver la modification</translation>
    </message>
</context>
<context>
    <name>ConfigDescription</name>
    <message>
        <source>Creation date</source>
        <translation>Date de création</translation>
    </message>
    <message>
        <source>Required consensus</source>
        <translation>Consensus requis</translation>
    </message>
    <message>
        <source>Trusted persons</source>
        <translation>Personnes de confiance</translation>
    </message>
    <message>
        <source>Support email</source>
        <translation>Email de support</translation>
    </message>
</context>
<context>
    <name>ConnectNewDeviceScreen</name>
    <message>
        <source>Stay</source>
        <translation>Rester</translation>
    </message>
    <message>
        <source>If you quit now, the pairing procedure will be cancelled.</source>
        <translation>Si vous quittez maintenant, la procédure d&apos;appairage sera annulée.</translation>
    </message>
    <message>
        <source>Cancel pairing and quit</source>
        <translation>Annuler l&apos;appairage et quitter</translation>
    </message>
    <message>
        <source>The procedure is not complete</source>
        <translation>La procédure n&apos;est pas terminée</translation>
    </message>
    <message>
        <source>Connect a new device</source>
        <translation>Connecter un nouvel appareil</translation>
    </message>
    <message>
        <source>To allow a new device to import your vault, you must generate a synchronization code by clicking the button below.</source>
        <translation>Pour permettre à un nouvel appareil d&apos;importer votre coffre-fort, vous devez générer un code de synchronisation en cliquant sur le bouton ci-dessous.</translation>
    </message>
    <message>
        <source>Generate a device synchronization code</source>
        <translation>Générer un code de synchronisation</translation>
    </message>
    <message>
        <source>Copy or scan this code on your new device from the &quot;Add a vault &gt; Personal &gt; Synchronize&quot; page</source>
        <translation>Copiez ou scannez ce code sur votre nouvel appareil à partir de la page &quot;Ajouter un coffre &gt; Personnel &gt; Synchroniser&quot;</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Cannot cancel pairing procedure</source>
        <translation>Impossible d&apos;annuler la procédure d&apos;appairage</translation>
    </message>
    <message>
        <source>Pairing procedure cancelled</source>
        <translation>Appairage annulé</translation>
    </message>
    <message>
        <source>Cannot check pairing status</source>
        <translation>Impossible de vérifier l&apos;état de l&apos;appairage</translation>
    </message>
</context>
<context>
    <name>ConnectorAccountAccountTitleDialog</name>
    <message>
        <source>Import a connected account</source>
        <translation>Importer un compte connecté</translation>
    </message>
    <message>
        <source>Account title</source>
        <translation>Titre du compte</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>ConnectorAccountTile</name>
    <message>
        <source>Connect</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Cannot connect: </source>
        <translation>Erreur de connexion&#xa0;: </translation>
    </message>
</context>
<context>
    <name>ContactListView</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>With great power comes great responsibility</source>
        <translation>Un grand pouvoir implique une grande responsabilité</translation>
    </message>
    <message>
        <source>CAREFUL: Before proceeding, make sure that the person who asks you to activate this procedure is indeed %1. Do not trust a simple written message. You must see %1 or talk to him or her on the phone to verify his identity. Without that, you could reveal %1&apos;s data to a usurper.</source>
        <translation>ATTENTION&#xa0;: Avant de procéder, assurez-vous que la personne qui vous demande d&apos;activer cette procédure est bien %1. Ne vous fiez pas à un simple message écrit. Vous devez voir %1 ou lui parler au téléphone pour vérifier son identité. Sans ça, vous risqueriez de dévoiler les données de %1 à un usurpateur.</translation>
    </message>
    <message>
        <source>THIS IS %1, PROCEED</source>
        <translation>C&apos;EST %1, CONTINUER</translation>
    </message>
    <message>
        <source>What version of the app is your contact using?</source>
        <translation>Quelle version de l&apos;application votre contact utilise-t-il&#xa0;?</translation>
    </message>
    <message>
        <source>7.0 to 7.3</source>
        <translation>7.0 à 7.3</translation>
    </message>
    <message>
        <source>7.4 or higher</source>
        <translation>7.4 ou plus</translation>
    </message>
    <message>
        <source>This will remove the accounts and backups %1 shares with you and %1 will no longer have access to the accounts you share with him or her.
This DOES NOT delete any shared vault that you could have with this contact.</source>
        <translation>Cela supprimera les comptes et les sauvegardes que %1 partage avec vous et %1 n&apos;aura plus accès aux comptes que vous partagez avec lui ou elle.
Cela NE supprime PAS les dossiers partagés que vous pourriez avoir avec ce contact.</translation>
    </message>
    <message>
        <source>Delete this trusted contact?</source>
        <translation>Supprimer ce contact de confiance&#xa0;?</translation>
    </message>
    <message>
        <source>Reinvite</source>
        <translation>Réinviter</translation>
    </message>
    <message>
        <source>My data</source>
        <translation>Mes données</translation>
    </message>
    <message>
        <source>Revoke data backup</source>
        <translation>Révoquer la sauvegarde des données</translation>
    </message>
    <message>
        <source>Entrust data backup</source>
        <translation>Confier la sauvegarde des données</translation>
    </message>
    <message>
        <source>Revoke master password backup</source>
        <translation>Révoquer la sauvegarde du mot de passe maître</translation>
    </message>
    <message>
        <source>Send a backup of my master password</source>
        <translation>Confier une sauvegarde de mon mot de passe maître</translation>
    </message>
    <message>
        <source>My contact&apos;s data</source>
        <translation>Données de mon contact</translation>
    </message>
    <message>
        <source>Generate a data recovery code</source>
        <translation>Générer un code de récupération des données</translation>
    </message>
    <message>
        <source>Generate a master password recovery code</source>
        <translation>Générer un code de récupération du mot de passe maître</translation>
    </message>
    <message>
        <source>Other actions</source>
        <translation>Autres actions</translation>
    </message>
    <message>
        <source>Edit name</source>
        <translation>Modifier le nom</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>My data backup</source>
        <translation>Sauvegarde de mon coffre-fort</translation>
    </message>
    <message>
        <source>My master password backup</source>
        <translation>Sauvegarde de mon mot de passe maître</translation>
    </message>
    <message>
        <source>Their data backup</source>
        <translation>Sauvegarde de son coffre-fort</translation>
    </message>
    <message>
        <source>Their master password backup</source>
        <translation>Sauvegarde de son mot de passe maître</translation>
    </message>
    <message>
        <source>Invitation pending</source>
        <translation>Invitation en attente</translation>
    </message>
    <message>
        <source>This page displays your trusted contacts.

You can share secrets with them securely, and you can nominate them to help you recover your data if you&apos;ve lost all your devices, or to help you recover your master password if you&apos;ve forgotten it.

Please note that if you lose all your devices and also have forgotten your master password, your data will no longer be decryptable.</source>
        <translation>Cette page affiche vos contacts de confiance.

Vous pouvez partager des secrets avec eux de façon sécurisée, et vous pouvez les désigner pour vous aider à récupérer vos données si vous avez perdu tous vos appareils ou pour vous aider à récupérer votre mot de passe maître si vous l&apos;avez oublié.

Attention, si vous perdez tous vos appareils et que vous avez également oublié votre mot de passe maître, vos données ne seront plus déchiffrables.</translation>
    </message>
    <message>
        <source>DANGER! You have not set up a backup of your vault with a trusted contact. If you lose all your devices, your data will be lost.</source>
        <translation>DANGER&#xa0;! Vous n&apos;avez pas configuré de sauvegarde de votre coffre-fort auprès d&apos;un contact de confiance. Si vous perdez tous vos appareils, vos données seront perdues.</translation>
    </message>
    <message>
        <source>DANGER! You have not set up a backup of your master password with a trusted contact. You will not be able to use the forgotten password procedure. Go to &quot;menu&quot; &gt; &quot;Vault&apos;s password &amp; biometry&quot; to activate the backup.</source>
        <translation>DANGER&#xa0;! Vous n&apos;avez pas configuré de sauvegarde de votre mot de passe maître auprès d&apos;un contact de confiance. Vous ne pourrez pas utiliser la procédure de mot de passe oublié. Rendez-vous dans &quot;menu&quot; &gt; &quot;Mot de passe de votre coffre &amp; biométrie&quot; pour activer la sauvegarde.</translation>
    </message>
    <message>
        <source>No trusted contacts.</source>
        <translation>Aucun contact de confiance.</translation>
    </message>
    <message>
        <source>Trusted contacts</source>
        <translation>Contacts de confiance</translation>
    </message>
    <message>
        <source>Scan an invitation code</source>
        <translation>Scanner un code d&apos;invitation</translation>
    </message>
    <message>
        <source>Generate an invitation</source>
        <translation>Générer une invitation</translation>
    </message>
    <message>
        <source>Encrypted copy of your data sent to %1</source>
        <translation>Copie chiffrée de vos données envoyée à %1</translation>
    </message>
    <message>
        <source>You are about to give %1 an access to an encrypted copy of your data. If you have a master password, %1 will not be able to read it. Do you want to proceed?</source>
        <translation>Vous êtes sur le point de donner à %1 un accès à une copie chiffrée de vos données. Si vous avez un mot de passe maître, %1 ne pourra pas les lire. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Data backup with %1 revoked.</source>
        <translation>La sauvegarde des données auprès de %1 a été révoquée.</translation>
    </message>
    <message>
        <source>%1 will no longer be able to help you recover your data in case you lose all your devices. Do you want to proceed?</source>
        <translation>%1 ne pourra plus vous aider à récupérer vos données si vous perdez l&apos;accès à tous vos appareils. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Master password backup with %1 revoked.</source>
        <translation>La sauvegarde du mot de passe maître auprès de %1 a été révoquée.</translation>
    </message>
    <message>
        <source>%1 will no longer be able to help you reset your master password. Do you want to proceed?</source>
        <translation>%1 ne pourra plus vous aider à réinitialiser votre mot de passe maître. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Cannot activate forgotten password procedure: </source>
        <translation>Impossible d&apos;activer la procédure de mot de passe oublié&#xa0;: </translation>
    </message>
    <message>
        <source>Forgotten password procedure activated</source>
        <translation>Procédure de mot de passe oublié activée</translation>
    </message>
    <message>
        <source>New contact name</source>
        <translation>Nom du nouveau contact</translation>
    </message>
    <message>
        <source>Contact updated</source>
        <translation>Contact mis à jour</translation>
    </message>
    <message>
        <source>Contact deleted</source>
        <translation>Contact supprimé</translation>
    </message>
</context>
<context>
    <name>ContactRecoveryCodeScreen</name>
    <message>
        <source>Send backup to restore</source>
        <translation>Envoyer la sauvegarde à restaurer</translation>
    </message>
    <message>
        <source>Send master password backup to restore</source>
        <translation>Envoyer la sauvegarde du mot de passe maître à restaurer</translation>
    </message>
    <message>
        <source>Send or show this code to %1 for scanning or copying. This code will expire on %2 at %3.</source>
        <translation>Envoyez ou montrez ce code à %1 pour qu&apos;il/elle le scanne ou le recopie. Ce code expirera le %2 à %3.</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
</context>
<context>
    <name>ContactSupport</name>
    <message>
        <source>Need to be recontacted?</source>
        <translation>Besoin d’être recontacté&#xa0;?</translation>
    </message>
</context>
<context>
    <name>ContactSupportForm</name>
    <message>
        <source>Which vault are you having an issue with?</source>
        <translation>Avec quel coffre-fort rencontrez-vous un problème&#xa0;?</translation>
    </message>
    <message>
        <source>Technical issue</source>
        <translation>Problème technique</translation>
    </message>
    <message>
        <source>Experience feedback, improvement request</source>
        <translation>Retour d&apos;expérience, demande d&apos;amélioration</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Autre</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Objet</translation>
    </message>
    <message>
        <source>ex: alice@example.com</source>
        <translation>ex: alice@example.com</translation>
    </message>
    <message>
        <source>Please enter your email address</source>
        <translation>Veuillez renseigner votre adresse mail</translation>
    </message>
    <message>
        <source>I am having an issue with...</source>
        <translation>Je rencontre un problème avec...</translation>
    </message>
    <message>
        <source>You can describe your problem here</source>
        <translation>Vous pouvez décrire votre problème juste ici</translation>
    </message>
    <message>
        <source>Recent application logs and technical details of this device are sent with your request.</source>
        <translation>Les journaux récents de l&apos;application et des informations techniques sur cet appareil sont envoyés avec votre demande.</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>Soumettre</translation>
    </message>
    <message>
        <source>Error sending support email.</source>
        <translation>Erreur lors de l&apos;envoi de l&apos;email de support.</translation>
    </message>
    <message>
        <source>Email sent.</source>
        <translation>Email envoyé.</translation>
    </message>
</context>
<context>
    <name>ContactSupportHelpSection</name>
    <message>
        <source>Have you checked our help center?</source>
        <translation>Avez-vous consulté notre centre d’aide&#xa0;?</translation>
    </message>
    <message>
        <source>Very often the answer to a problem is already there!</source>
        <translation>Très souvent la réponse à un problème s’y trouve déjà&#xa0;!</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>Centre d’aide</translation>
    </message>
</context>
<context>
    <name>ContactSupportPage</name>
    <message>
        <source>Need to be recontacted?</source>
        <translation>Besoin d’être recontacté&#xa0;?</translation>
    </message>
</context>
<context>
    <name>ContactSupportTitle</name>
    <message>
        <source>Contact your Tessaryn by Ostrel support team</source>
        <translation>Écrivez à votre équipe support Tessaryn by Ostrel</translation>
    </message>
</context>
<context>
    <name>CreateConnectorAccountScreen</name>
    <message>
        <source>Create new account for</source>
        <translation>Créer un nouveau compte pour</translation>
    </message>
    <message>
        <source>Account title</source>
        <translation>Titre du compte</translation>
    </message>
    <message>
        <source>Receive the newsletter</source>
        <translation>Recevoir la newsletter</translation>
    </message>
    <message>
        <source>Send data and create account</source>
        <translation>Envoyer les données et créer un compte</translation>
    </message>
    <message>
        <source>Account creation error: </source>
        <translation>Erreur de création du compte&#xa0;: </translation>
    </message>
    <message>
        <source>Account created</source>
        <translation>Compte créé</translation>
    </message>
</context>
<context>
    <name>CreateMasterPasswordScreen</name>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Your vault&apos;s password</source>
        <translation>Mot de passe de votre coffre</translation>
    </message>
    <message>
        <source>Repeat password</source>
        <translation>Confirmer le mot de passe</translation>
    </message>
    <message>
        <source>The entered passwords are different</source>
        <translation>Les mots de passe saisis sont différents</translation>
    </message>
    <message>
        <source>I will not forget this password</source>
        <translation>Je n&apos;oublierai pas ce mot de passe</translation>
    </message>
</context>
<context>
    <name>CreatePersoVaultScreen</name>
    <message>
        <source>New to Tessaryn</source>
        <translation>Nouveau sur Tessaryn</translation>
    </message>
    <message>
        <source>Create a new virgin vault</source>
        <translation>Créer un nouveau coffre-fort vierge</translation>
    </message>
    <message>
        <source>Already Tessaryner</source>
        <translation>Déjà Tessaryner</translation>
    </message>
    <message>
        <source>Synchronize my existing vault from another device</source>
        <translation>Synchroniser mon coffre-fort existant depuis un autre appareil</translation>
    </message>
    <message>
        <source>Recover my vault that was backed up at one of my trusted contacts</source>
        <translation>Récupérer mon coffre-fort sauvegardé chez l&apos;un de mes contacts de confiance</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
</context>
<context>
    <name>CreateProVaultScreen</name>
    <message>
        <source>Scan or type your PRO setup URL:</source>
        <translation>Scannez ou saisissez votre URL de configuration PRO</translation>
    </message>
    <message>
        <source>PRO setup URL</source>
        <translation>URL de configuration PRO</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Invalid url</source>
        <translation>URL invalide</translation>
    </message>
    <message>
        <source>An error occurred. Are you sure this is the URL of a Tessaryn PRO server?</source>
        <translation>Une erreur est survenue. Êtes-vous sûr qu&apos;il s&apos;agit bien d&apos;une URL de serveur Tessaryn PRO&#xa0;?</translation>
    </message>
    <message>
        <source>This URL cannot be resolved (failed DNS lookup).</source>
        <translation>Cette URL ne peut pas être résolue (échec DNS).</translation>
    </message>
</context>
<context>
    <name>CreateVaultScreen</name>
    <message>
        <source>Vault setup</source>
        <translation>Configuration d&apos;un coffre-fort</translation>
    </message>
    <message>
        <source>Free of charge and with no registration required, the PERSONAL vault stores your data on your devices.
You can synchronize your vault on all your devices thanks to an end-to-end encrypted cloud system that is totally inviolable and completely confidential. By design, not even Tessaryn employees can decrypt it.</source>
        <translation>Gratuit et sans inscription, le coffre-fort PERSONNEL stocke vos données sur vos appareils.
Vous pouvez synchroniser votre coffre-fort sur tous vos appareils grâce à un système cloud chiffré de bout en bout, totalement inviolable et parfaitement confidentiel. Par conception, même les employés de Tessaryn ne peuvent pas les déchiffrer.</translation>
    </message>
    <message>
        <source>Administered and monitored by your employer, this vault is intended for corporate use. Your data remains private and extremely secure, but your employer can see statistics on your usage to better support you.</source>
        <translation>Administré et monitoré par votre employeur, ce coffre-fort est destiné à un usage en entreprise. Vos données restent privées et totalement sécurisées, mais votre employeur peut voir des statistiques sur vos usages pour mieux vous accompagner.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>This URL cannot be resolved (failed DNS lookup).</source>
        <translation>Cette URL ne peut pas être résolue (échec DNS).</translation>
    </message>
</context>
<context>
    <name>CreateVirginVaultScreen</name>
    <message>
        <source>I agree to the </source>
        <translation>J&apos;accepte les </translation>
    </message>
    <message>
        <source>terms and conditions of use</source>
        <translation>conditions générales d&apos;utilisation</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>Vault %1 created</source>
        <translation>Coffre-fort %1 créé</translation>
    </message>
</context>
<context>
    <name>CredentialFilters</name>
    <message>
        <source>Advanced search &amp; filters</source>
        <translation>Recherche avancée &amp; filtres</translation>
    </message>
    <message>
        <source>Hide items located in the root folder</source>
        <translation>Cacher les éléments du dossier racine</translation>
    </message>
    <message>
        <source>Only show items which are</source>
        <translation>Afficher uniquement les éléments</translation>
    </message>
    <message>
        <source>not shared</source>
        <translation>non-partagés</translation>
    </message>
    <message>
        <source>shared</source>
        <translation>partagés</translation>
    </message>
    <message>
        <source>Only show items of type</source>
        <translation>Afficher uniquement les éléments de type</translation>
    </message>
    <message>
        <source>internet account</source>
        <translation>comptes internet</translation>
    </message>
    <message>
        <source>secret code</source>
        <translation>codes secrets</translation>
    </message>
    <message>
        <source>Search fields</source>
        <translation>Champs de recherche</translation>
    </message>
    <message>
        <source>Pseudo/email</source>
        <translation>Pseudo/email</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Folder title</source>
        <translation>Titre de dossier</translation>
    </message>
    <message>
        <source>Credential title</source>
        <translation>Titre d&apos;identifiant</translation>
    </message>
    <message>
        <source>Url&apos;s domain name</source>
        <translation>Nom de domaine d&apos;URL</translation>
    </message>
    <message>
        <source>Search by tree structure</source>
        <translation>Recherche par arborescence</translation>
    </message>
    <message>
        <source>Use / in the search to search a certain tree structure.
For example, ‘/folder/subfolder/mail’ searches for accounts or folders matching ‘mail’ that are direct children of a folder matching ‘subfolder’, itself a direct child of a folder matching ‘folder’ at the root.</source>
        <translation>Utilisez / dans la recherche pour chercher une certaine arborescence.
Par exemple, &apos;/dossier/sous-dossier/mail&apos; recherche les comptes ou dossiers correspondants à &apos;mail&apos; et qui sont directement enfants d&apos;un dossier correspondant à &apos;sous-dossier&apos; lui-même enfant direct d&apos;un dossier correspondant à &apos;dossier&apos; à la racine.</translation>
    </message>
    <message>
        <source>Scroll down</source>
        <translation>Défilez vers le bas</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>... having a weak password (%1)</source>
        <translation>... ayant un mot de passe faible (%1)</translation>
    </message>
    <message>
        <source>... having a very weak password  (%1)</source>
        <translation>... ayant un mot de passe très faible (%1)</translation>
    </message>
</context>
<context>
    <name>CredentialListDelegate</name>
    <message>
        <source>Cyclic tree!</source>
        <translation>Arborescence circulaire&#xa0;!</translation>
    </message>
    <message>
        <source>Shared</source>
        <translation>Partagé</translation>
    </message>
</context>
<context>
    <name>CredentialListModel</name>
    <message>
        <source>No element</source>
        <translation>Aucun élément</translation>
    </message>
</context>
<context>
    <name>CredentialListView</name>
    <message>
        <source>Credentials</source>
        <translation>Identifiants</translation>
    </message>
</context>
<context>
    <name>CredentialMenuActions</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>This folder contains an internet account with a TOTP key, which you cannot delete. You must manually remove the TOTP key before.</source>
        <translation>Ce dossier contient un compte internet avec une clé TOTP, que vous ne pouvez pas supprimer. Vous devez auparavant supprimer manuellement la clé TOTP.</translation>
    </message>
    <message>
        <source>You cannot delete an internet account with a TOTP key. You must manually remove the TOTP key before.</source>
        <translation>Vous ne pouvez pas supprimer un compte internet avec une clé TOTP. Vous devez auparavant supprimer manuellement la clé TOTP.</translation>
    </message>
    <message>
        <source>Deletion forbidden</source>
        <translation>Suppression interdite</translation>
    </message>
    <message>
        <source>It will be deleted for all recipients</source>
        <translation>Il sera supprimé pour tous ses destinataires</translation>
    </message>
    <message>
        <source>Unshare this credential?</source>
        <translation>Annuler le partage de cet élément&#xa0;?</translation>
    </message>
    <message>
        <source>Credential unshared</source>
        <translation>Partage de l&apos;élément annulé</translation>
    </message>
    <message>
        <source>Cannot unshare credential: </source>
        <translation>Impossible d&apos;annuler le partage&#xa0;: </translation>
    </message>
    <message>
        <source>Folder name</source>
        <translation>Nom du dossier</translation>
    </message>
    <message>
        <source>Folder edited</source>
        <translation>Dossier modifié</translation>
    </message>
    <message>
        <source>Cannot rename this folder</source>
        <translation>Impossible de renommer ce dossier</translation>
    </message>
    <message>
        <source>The account deletion on the website failed.</source>
        <translation>La suppression du compte sur le site a échoué.</translation>
    </message>
    <message>
        <source>Do you want to force the deletion of this item in your vault anyway? Your account will not be deleted on the website itself.</source>
        <translation>Voulez-vous forcer la suppression de cet élément dans votre coffre-fort malgré tout&#xa0;? Votre compte ne sera pas supprimé sur le site lui-même.</translation>
    </message>
    <message>
        <source>Force deletion</source>
        <translation>Forcer la suppression</translation>
    </message>
    <message>
        <source>Do not delete</source>
        <translation>Ne pas supprimer</translation>
    </message>
    <message>
        <source>You do not have write access to this shared vault</source>
        <translation>Vous n&apos;avez pas les droits d&apos;écriture sur ce dossier partagé</translation>
    </message>
    <message>
        <source>Secure code moved</source>
        <translation>Code déplacé</translation>
    </message>
    <message>
        <source>Account moved</source>
        <translation>Compte déplacé</translation>
    </message>
    <message>
        <source>Cannot move code</source>
        <translation>Impossible de déplacer le code</translation>
    </message>
    <message>
        <source>Cannot move account</source>
        <translation>Impossible de déplacer le compte</translation>
    </message>
    <message>
        <source>Are you sure you want to share this credential?</source>
        <translation>Êtes-vous sûr de vouloir partager cet identifiant&#xa0;?</translation>
    </message>
    <message>
        <source>Your name to display for this shared credential</source>
        <translation>Votre nom à afficher pour cet élément partagé</translation>
    </message>
    <message>
        <source>Delete this item?</source>
        <translation>Supprimer cet élément&#xa0;?</translation>
    </message>
    <message>
        <source>Credential deleted</source>
        <translation>Identifiant supprimé</translation>
    </message>
    <message>
        <source>Cannot delete this credential</source>
        <translation>Impossible de supprimer cet identifiant</translation>
    </message>
    <message>
        <source>The account deletion on the website is in process. This item will be deleted from your vault soon.</source>
        <translation>La suppression du compte sur le site est en cours. Cet élément sera supprimé de votre coffre-fort prochainement.</translation>
    </message>
    <message>
        <source>The account deletion on the website was refused. Please contact your site administrator.</source>
        <translation>La suppression du compte sur le site a été refusée. Veuillez prendre contact avec l&apos;éditeur du site.</translation>
    </message>
    <message>
        <source>The account deletion on the website was cancelled. Please contact your site administrator.</source>
        <translation>La suppression du compte sur le site a été annulée. Veuillez prendre contact avec l&apos;éditeur du site.</translation>
    </message>
    <message>
        <source>No longer receive this item?</source>
        <translation>Ne plus recevoir cet élément&#xa0;?</translation>
    </message>
    <message>
        <source>You no longer receive this item</source>
        <translation>Vous ne recevez plus cet élément</translation>
    </message>
    <message>
        <source>Cannot unsubscribe</source>
        <translation>Impossible de vous désinscrire</translation>
    </message>
    <message>
        <source>Delete this shared credential?</source>
        <translation>Supprimer cet élément partagé&#xa0;?</translation>
    </message>
    <message>
        <source>Shared credential successfully deleted</source>
        <translation>Élément partagé supprimé</translation>
    </message>
    <message>
        <source>Cannot delete this shared credential: </source>
        <translation>Impossible de supprimer cet élément partagé&#xa0;: </translation>
    </message>
    <message>
        <source>You cannot move elements out of this shared vault</source>
        <translation>Vous ne pouvez pas déplacer d&apos;éléments en dehors de ce dossier partagé</translation>
    </message>
    <message>
        <source>Folder moved</source>
        <translation>Dossier déplacé</translation>
    </message>
    <message>
        <source>Cannot move this folder</source>
        <translation>Impossible de déplacer ce dossier</translation>
    </message>
    <message>
        <source>Share folder &quot;%1&quot;?</source>
        <translation>Partager le dossier &quot;%1&quot;&#xa0;?</translation>
    </message>
    <message>
        <source>Your name to display in the shared folder</source>
        <translation>Votre nom pour ce dossier partagé</translation>
    </message>
    <message>
        <source>Folder is now shareable</source>
        <translation>Le dossier est maintenant partageable</translation>
    </message>
    <message>
        <source>All the associated data will be deleted forever</source>
        <translation>Toutes les données associées seront définitivement supprimées</translation>
    </message>
    <message>
        <source>Delete this folder?</source>
        <translation>Supprimer ce dossier&#xa0;?</translation>
    </message>
    <message>
        <source>Folder and associated data deleted</source>
        <translation>Dossier et données associées supprimés</translation>
    </message>
    <message>
        <source>Cannot delete this folder</source>
        <translation>Impossible de supprimer ce dossier</translation>
    </message>
    <message>
        <source>You will not be able to access it anymore.</source>
        <translation>Vous ne pourrez plus y accéder.</translation>
    </message>
    <message>
        <source>Leave this shared vault?</source>
        <translation>Quitter ce coffre-fort partagé&#xa0;?</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Shared vault left</source>
        <translation>Coffre-fort partagé quitté</translation>
    </message>
    <message>
        <source>Cannot leave shared vault</source>
        <translation>Impossible de quitter le coffre-fort partagé</translation>
    </message>
    <message>
        <source>This folder and all its content will be deleted for all recipients.</source>
        <translation>Ce dossier et tout son contenu seront supprimés pour tous les destinataires.</translation>
    </message>
    <message>
        <source>Delete this shared folder?</source>
        <translation>Supprimer ce dossier partagé&#xa0;?</translation>
    </message>
    <message>
        <source>Shared folder deleted</source>
        <translation>Dossier partagé supprimé</translation>
    </message>
    <message>
        <source>Cannot delete shared folder: </source>
        <translation>Impossible de supprimer le dossier partagé&#xa0;: </translation>
    </message>
</context>
<context>
    <name>CredentialMenuBase</name>
    <message>
        <source>Move to folder</source>
        <translation>Déplacer dans un dossier</translation>
    </message>
    <message>
        <source>Unselect</source>
        <translation>Désélectionner</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Sélectionner</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Partager</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Unshare</source>
        <translation>Annuler le partage</translation>
    </message>
    <message>
        <source>Manage access</source>
        <translation>Gérer les accès</translation>
    </message>
    <message>
        <source>No longer receive
this item</source>
        <translation>Ne plus recevoir
cet élément</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renommer</translation>
    </message>
    <message>
        <source>Leave shared vault</source>
        <translation>Quitter le dossier partagé</translation>
    </message>
</context>
<context>
    <name>CredentialSelectionAppBar</name>
    <message>
        <source>Exit selection mode</source>
        <translation>Quitter le mode sélection</translation>
    </message>
    <message>
        <source>Unselect all</source>
        <translation>Tout désélectionner</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <source>Move to folder</source>
        <translation>Déplacer dans un dossier</translation>
    </message>
    <message>
        <source>Delete selected items</source>
        <translation>Supprimer les éléments sélectionnés</translation>
    </message>
    <message>
        <source>%1 selected</source>
        <translation>%1 sélectionné(s)</translation>
    </message>
    <message>
        <source>Delete this item?</source>
        <translation>Supprimer cet élément&#xa0;?</translation>
    </message>
    <message>
        <source>Delete these %1 items?</source>
        <translation>Supprimer ces %1 éléments&#xa0;?</translation>
    </message>
    <message>
        <source>Items moved</source>
        <translation>Éléments déplacés</translation>
    </message>
    <message>
        <source>Cannot move selected item(s)</source>
        <translation>Impossible de déplacer le(s) élément(s) sélectionné(s)</translation>
    </message>
    <message>
        <source>You cannot delete an internet account with a TOTP key. You must manually remove the TOTP key before.</source>
        <translation>Vous ne pouvez pas supprimer un compte internet avec une clé TOTP. Vous devez auparavant supprimer manuellement la clé TOTP.</translation>
    </message>
    <message>
        <source>Deletion forbidden</source>
        <translation>Suppression interdite</translation>
    </message>
    <message>
        <source>You are not allowed to delete some of these shared items.</source>
        <translation>Vous n&apos;êtes pas autorisé à supprimer certains de ces éléments partagés.</translation>
    </message>
    <message>
        <source>Items deleted</source>
        <translation>Éléments supprimés</translation>
    </message>
    <message>
        <source>Cannot delete credential %1:
%2</source>
        <translation>Impossible de supprimer l&apos;élément %1&#xa0;:
%2</translation>
    </message>
    <message>
        <source>Cannot delete selected item(s)</source>
        <translation>Impossible de supprimer le(s) élément(s) sélectionné(s)</translation>
    </message>
</context>
<context>
    <name>CredentialTile</name>
    <message>
        <source>Shared</source>
        <translation>Partagé</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
</context>
<context>
    <name>CredentialsView</name>
    <message>
        <source>Save your credentials for each website: internet address of the website as well as the corresponding identifier and password; easily access them as many times as you need without ever getting it wrong again.</source>
        <translation>Enregistrez vos informations d&apos;identification pour chaque site Web&#xa0;: adresse Internet du site Web ainsi que l&apos;identifiant et le mot de passe correspondants&#xa0;; accédez-y facilement autant de fois que nécessaire sans jamais vous tromper.</translation>
    </message>
    <message>
        <source>No element matches your search</source>
        <translation>Aucun élément ne correspond à votre recherche</translation>
    </message>
    <message>
        <source>Advanced search &amp; filters</source>
        <translation>Recherche avancée &amp; filtres</translation>
    </message>
    <message>
        <source>Add a password</source>
        <translation>Ajouter un mot de passe</translation>
    </message>
    <message>
        <source>Add a secure code</source>
        <translation>Ajouter un code sécurisé</translation>
    </message>
    <message>
        <source>Add a folder</source>
        <translation>Ajouter un dossier</translation>
    </message>
    <message>
        <source>Create a shared folder</source>
        <translation>Ajouter un dossier partagé</translation>
    </message>
    <message>
        <source>Import a list of credentials (.csv, .xml)</source>
        <translation>Importer une liste d&apos;identifiants (.csv, .xml)</translation>
    </message>
    <message>
        <source>Folder created</source>
        <translation>Dossier créé</translation>
    </message>
    <message>
        <source>Cannot create folder</source>
        <translation>Impossible de créer ce dossier</translation>
    </message>
    <message>
        <source>Shared vault created</source>
        <translation>Dossier partagé créé</translation>
    </message>
    <message>
        <source>Shared folder name</source>
        <translation>Nom du dossier partagé</translation>
    </message>
</context>
<context>
    <name>CreditCardCreationScreen</name>
    <message>
        <source>New credit card</source>
        <translation>Nouvelle carte de crédit</translation>
    </message>
    <message>
        <source>Credit card saved</source>
        <translation>Carte de crédit enregistrée</translation>
    </message>
</context>
<context>
    <name>CreditCardEditionScreen</name>
    <message>
        <source>Credit card edition</source>
        <translation>Modification de carte</translation>
    </message>
    <message>
        <source>Credit card saved</source>
        <translation>Carte de crédit enregistrée</translation>
    </message>
</context>
<context>
    <name>CreditCardFormWidget</name>
    <message>
        <source>Card title</source>
        <translation>Titre de la carte</translation>
    </message>
    <message>
        <source>My bank card</source>
        <translation>Ma carte bancaire</translation>
    </message>
    <message>
        <source>Card number</source>
        <translation>Numéro de carte</translation>
    </message>
    <message>
        <source>Card number should contain between 12 and 19 digits.</source>
        <translation>Le numéro de carte doit comporter entre 12 et 19 chiffres.</translation>
    </message>
    <message>
        <source>Name on card</source>
        <translation>Nom sur la carte</translation>
    </message>
    <message>
        <source>MR SMITH JOHN</source>
        <translation>M. DUPONT JEAN</translation>
    </message>
    <message>
        <source>Expiry date (MM/YY)</source>
        <translation>Date d&apos;expiration (MM/AA)</translation>
    </message>
    <message>
        <source>MM/YY</source>
        <translation>MM/AA</translation>
    </message>
    <message>
        <source>Invalid format</source>
        <translation>Format incorrect</translation>
    </message>
    <message>
        <source>Postal code (optional)</source>
        <translation>Code postal (optionnel)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>CreditCardTileContent</name>
    <message>
        <source>Card number</source>
        <translation>Numéro de carte</translation>
    </message>
    <message>
        <source>Expiry date (MM/YY)</source>
        <translation>Date d&apos;expiration (MM/AA)</translation>
    </message>
</context>
<context>
    <name>DefinePassword</name>
    <message>
        <source>Choose a master password</source>
        <translation>Choisissez un mot de passe maître</translation>
    </message>
    <message>
        <source>Password saved</source>
        <translation>Mot de passe enregistré</translation>
    </message>
    <message>
        <source>The password could not be set</source>
        <translation>Le mot de passe n&apos;a pas pu être configuré</translation>
    </message>
</context>
<context>
    <name>DetailedStrength</name>
    <message>
        <source>The password strength could not be evaluated. Please contact us.</source>
        <translation>La force du mot de passe n&apos;a pas pu être évaluée. Veuillez nous contacter.</translation>
    </message>
    <message>
        <source>Robust and unique, it&apos;s perfect!</source>
        <translation>Robuste et unique, c&apos;est parfait&#xa0;!</translation>
    </message>
    <message>
        <source>Somewhat weak but not reused. Think about changing it.</source>
        <translation>Assez faible mais non réutilisé. Pensez à le changer.</translation>
    </message>
    <message>
        <source>Somewhat weak and reused %1 times. Think about changing it.</source>
        <translation>Assez faible et réutilisé %1 fois. Pensez à le changer.</translation>
    </message>
    <message>
        <source>Robust but reused %1 times. Think about changing it.</source>
        <translation>Robuste mais réutilisé %1 fois. Pensez à le changer.</translation>
    </message>
    <message>
        <source>Very weak (but unique). Change it urgently!</source>
        <translation>Très faible (mais unique). À changer d&apos;urgence&#xa0;!</translation>
    </message>
    <message>
        <source>Very weak and reused %1 times. Change it urgently!</source>
        <translation>Très faible et réutilisé %1 fois. À changer d&apos;urgence&#xa0;!</translation>
    </message>
    <message>
        <source>Somewhat weak but reused %1 times. Change it urgently!</source>
        <translation>Assez faible et réutilisé %1 fois. À changer d&apos;urgence&#xa0;!</translation>
    </message>
    <message>
        <source>Robust but reused %1 times. Change it urgently!</source>
        <translation>Robuste mais réutilisé %1 fois. À changer d&apos;urgence&#xa0;!</translation>
    </message>
</context>
<context>
    <name>DeviceListModel</name>
    <message>
        <source>current</source>
        <translation>actuel</translation>
    </message>
</context>
<context>
    <name>DisconnectConfirmationDialog</name>
    <message>
        <source>Do you wish to disconnect the browser extension for %1?</source>
        <translation>Voulez-vous déconnecter l&apos;extension de navigateur de %1&#xa0;?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Déconnecter</translation>
    </message>
</context>
<context>
    <name>EditConnectorAccountScreen</name>
    <message>
        <source>Account edition</source>
        <translation>Modification du compte</translation>
    </message>
    <message>
        <source>Account title</source>
        <translation>Titre du compte</translation>
    </message>
    <message>
        <source>Invalid format</source>
        <translation>Format incorrect</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Data update error: </source>
        <translation>Erreur de mise à jour des données&#xa0;: </translation>
    </message>
    <message>
        <source>Account edited</source>
        <translation>Compte modifié</translation>
    </message>
    <message>
        <source>This account no longer exists.</source>
        <translation>Ce compte n&apos;existe plus.</translation>
    </message>
</context>
<context>
    <name>EmailConfirmationScreen</name>
    <message>
        <source>Email verification</source>
        <translation>Vérification de votre email</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Code de vérification</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>Send me another email</source>
        <translation>Me renvoyer un email</translation>
    </message>
    <message>
        <source>Type here the code you received by email at </source>
        <translation>Saisissez ici le code que vous avez reçu par email sur </translation>
    </message>
    <message>
        <source>Email sent</source>
        <translation>Email envoyé</translation>
    </message>
</context>
<context>
    <name>EmergencyMessageBanner</name>
    <message>
        <source>The Tessaryn team is currently working on the resolution of an incident.</source>
        <translation>L&apos;équipe Tessaryn travaille sur la résolution d&apos;un incident en cours.</translation>
    </message>
    <message>
        <source>Click here for more information.</source>
        <translation>Cliquez ici pour en savoir plus.</translation>
    </message>
    <message>
        <source>Urgent message</source>
        <translation>Message urgent</translation>
    </message>
    <message>
        <source>Collapse the urgent message</source>
        <translation>Replier le message urgent</translation>
    </message>
    <message>
        <source>Expand the urgent message</source>
        <translation>Déplier le message urgent</translation>
    </message>
</context>
<context>
    <name>ExportFormatDialog</name>
    <message>
        <source>Choose an export format</source>
        <translation>Choisissez un format d&apos;export</translation>
    </message>
    <message>
        <source>(incompatible with Excel)</source>
        <translation>(incompatible avec Excel)</translation>
    </message>
    <message>
        <source>You are not authorized to export the data. Contact your administrator.</source>
        <translation>Vous n’êtes pas autorisés à exporter les données. Contactez votre administrateur.</translation>
    </message>
    <message>
        <source>You are not allowed to export data. Contact your administrator.</source>
        <translation>Export impossible</translation>
    </message>
    <message>
        <source>Tessaryn CSV export</source>
        <translation>Export CSV Tessaryn</translation>
    </message>
    <message>
        <source>Tessaryn XLSX export</source>
        <translation>Export XLSX Tessaryn</translation>
    </message>
    <message>
        <source>Tessaryn PDF export</source>
        <translation>Export PDF Tessaryn</translation>
    </message>
    <message>
        <source>Tessaryn JSON export</source>
        <translation>Export JSON Tessaryn</translation>
    </message>
    <message>
        <source>No file selected</source>
        <translation>Aucun fichier sélectionné</translation>
    </message>
    <message>
        <source>Cannot generate export</source>
        <translation>Impossible de générer l&apos;export</translation>
    </message>
</context>
<context>
    <name>ExportPasswordFromAnotherManagerDialog</name>
    <message>
        <source>How to export my passwords?</source>
        <translation>Comment exporter mes mots de passe&#xa0;?</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Lien</translation>
    </message>
    <message>
        <source>Export your passwords from the menu at the top of the password list with this icon:</source>
        <translation>Exportez vos mots de passe depuis le menu en haut de la liste des mots de passe avec cette icône&#xa0;:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Chrome (Desktop)</source>
        <translation>Chrome (Desktop)</translation>
    </message>
    <message>
        <source>For the computer version of Chrome, copy and paste this address into the address bar:</source>
        <translation>Pour la version pour ordinateur de Chrome, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
    <message>
        <source>Export your passwords from the parameter &apos;Export passwords&apos; by clicking on the button &apos;Download file&apos;.</source>
        <translation>Exportez vos mots de passe depuis le paramètre &apos;Exporter des mots de passe&apos; en cliquant sur le bouton &apos;Télécharger le fichier&apos;.</translation>
    </message>
    <message>
        <source>Chrome (Mobile)</source>
        <translation>Chrome (Mobile)</translation>
    </message>
    <message>
        <source>For the mobile version of Chrome, open menu &gt; Settings &gt; Passwords.</source>
        <translation>Pour la version mobile de Chrome, ouvrez le menu &gt; Paramètres &gt; Mots de passe.</translation>
    </message>
    <message>
        <source>Brave</source>
        <translation>Brave</translation>
    </message>
    <message>
        <source>For Brave, copy and paste this address into the address bar:</source>
        <translation>Pour Brave, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
    <message>
        <source>Safari (MacOS)</source>
        <translation>Safari (MacOS)</translation>
    </message>
    <message>
        <source>On Safari 15+ (MacOS only), menu File &gt; Export &gt; Passwords.</source>
        <translation>Sur Safari 15+ (MacOS uniquement), menu Fichier &gt; Exporter &gt; Mots de passe.</translation>
    </message>
    <message>
        <source>Firefox</source>
        <translation>Firefox</translation>
    </message>
    <message>
        <source>For Firefox, copy and paste this address into the address bar:</source>
        <translation>Pour Firefox, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
    <message>
        <source>Edge</source>
        <translation>Edge</translation>
    </message>
    <message>
        <source>For Edge, copy and paste this address into the address bar:</source>
        <translation>Pour Edge, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
    <message>
        <source>Opera</source>
        <translation>Opera</translation>
    </message>
    <message>
        <source>For Opera, copy and paste this address into the address bar:</source>
        <translation>Pour Opera, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
</context>
<context>
    <name>FallbackUrlCopyPasting</name>
    <message>
        <source>Then open this URL in the targeted browser or click it to open it into your default browser.</source>
        <translation>Puis ouvrez cette URL dans le navigateur ciblé ou cliquez dessus pour l&apos;ouvrir dans votre navigateur par défaut.</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>URL</translation>
    </message>
</context>
<context>
    <name>FolderPickerFormField</name>
    <message>
        <source>Create in folder</source>
        <translation>Ajouter au dossier</translation>
    </message>
</context>
<context>
    <name>FolderPickerPage</name>
    <message>
        <source>Root folder</source>
        <translation>Dossier racine</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Pick a folder</source>
        <translation>Choisissez un dossier</translation>
    </message>
    <message>
        <source>Pick folder &quot;%1&quot;?</source>
        <translation>Choisir le dossier &quot;%1&quot;&#xa0;?</translation>
    </message>
    <message>
        <source>Search a folder</source>
        <translation>Rechercher un dossier</translation>
    </message>
</context>
<context>
    <name>ForceAppUpdate</name>
    <message>
        <source>Please update Tessaryn</source>
        <translation>Veuillez mettre à jour Tessaryn</translation>
    </message>
    <message>
        <source>A new version of Tessaryn is available</source>
        <translation>Une nouvelle version de Tessaryn est disponible</translation>
    </message>
    <message>
        <source>This is mandatory for security and app quality reasons.</source>
        <translation>Ceci est obligatoire pour des questions de sécurité et de qualité de l&apos;application.</translation>
    </message>
    <message>
        <source>Updating is recommended for all users for security and app quality reasons.</source>
        <translation>Mettre à jour est recommandé à tous les utilisateurs pour des questions de sécurité et de qualité de l&apos;application.</translation>
    </message>
    <message>
        <source>Current version: %1</source>
        <translation>Version actuelle&#xa0;: %1</translation>
    </message>
    <message>
        <source>Expected minimum version: %1</source>
        <translation>Version minimum attendue&#xa0;: %1</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mettre à jour</translation>
    </message>
</context>
<context>
    <name>ForgottenPasswordScreen</name>
    <message>
        <source>Forgotten password</source>
        <translation>Mot de passe oublié</translation>
    </message>
    <message>
        <source>If you have setup a forgotten password with one of your trusted contacts, you must ask them to generate a code for you to type/scan here.</source>
        <translation>Si vous avez activé la procédure de mot de passe oublié avec l&apos;un de vos contacts Tessaryn, vous devez lui demander de générer un code pour vous.</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Nouveau mot de passe</translation>
    </message>
    <message>
        <source>Password updated</source>
        <translation>Mot de passe mis à jour</translation>
    </message>
</context>
<context>
    <name>IbanCreationScreen</name>
    <message>
        <source>New IBAN</source>
        <translation>Nouvel IBAN</translation>
    </message>
    <message>
        <source>IBAN created</source>
        <translation>IBAN créé</translation>
    </message>
</context>
<context>
    <name>IbanEditionScreen</name>
    <message>
        <source>IBAN edition</source>
        <translation>Modification d&apos;IBAN</translation>
    </message>
    <message>
        <source>IBAN saved</source>
        <translation>IBAN enregistré</translation>
    </message>
</context>
<context>
    <name>IbanFormWidget</name>
    <message>
        <source>IBAN title</source>
        <translation>Titre de l&apos;IBAN</translation>
    </message>
    <message>
        <source>My bank account</source>
        <translation>Mon compte bancaire</translation>
    </message>
    <message>
        <source>BIC (optional)</source>
        <translation>BIC (optionnel)</translation>
    </message>
    <message>
        <source>Invalid BIC</source>
        <translation>BIC invalide</translation>
    </message>
    <message>
        <source>Account holder name (optional)</source>
        <translation>Nom du titulaire (optionnel)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>IbanTileContent</name>
    <message>
        <source>Account holder name</source>
        <translation>Nom du titulaire</translation>
    </message>
</context>
<context>
    <name>ImportCredentialsScreen</name>
    <message>
        <source>optional</source>
        <translation>optionnel</translation>
    </message>
    <message>
        <source>Import my credentials</source>
        <translation>Importer mes identifiants</translation>
    </message>
    <message>
        <source>Tessaryn can import CSV, or XLSX files generated by most password managers as well as XML files exported by KeePass.</source>
        <translation>Tessaryn peut importer les fichiers CSV ou XLSX générés par la plupart des gestionnaires de mots de passe, ainsi que les fichiers XML exportés par KeePass.</translation>
    </message>
    <message>
        <source>Choose an XLSX, CSV, JSON file (or XML for KeePass)</source>
        <translation>Choisir un fichier XLSX, CSV, JSON (ou XML pour KeePass)</translation>
    </message>
    <message>
        <source>How to export my credentials in CSV format?</source>
        <translation>Comment exporter mes identifiants au format CSV&#xa0;?</translation>
    </message>
    <message>
        <source>Here are the procedures for exporting your identifiers for a few standard browsers.</source>
        <translation>Voici les procédures d&apos;export de vos identifiants pour quelques navigateurs classiques.</translation>
    </message>
    <message>
        <source>The import does not work?</source>
        <translation>L&apos;import ne fonctionne pas&#xa0;?</translation>
    </message>
    <message>
        <source>If the import does not work, manually modify your CSV/XLSX file using the following column names (in any order):</source>
        <translation>Si l&apos;import ne fonctionne pas modifiez manuellement votre fichier CSV/XLSX en utilisant les noms de colonnes suivants (dans n&apos;importe quel ordre)&#xa0;:</translation>
    </message>
    <message>
        <source>List of urls separated by &apos; - &apos; (space dash space) or a comma</source>
        <translation>Liste d&apos;URLs séparées par &apos; - &apos; (espace tiret espace) ou une virgule.</translation>
    </message>
    <message>
        <source>For instance ADMINISTRATIVE/sub-folder/sub-sub-folder</source>
        <translation>Par exemple ADMINISTRATIF/sous-dossier/sous-sous-dossier</translation>
    </message>
    <message>
        <source>otpauth://totp/... URL</source>
        <translation>URL du type otpauth://totp/...</translation>
    </message>
    <message>
        <source>Beware, if you use Excel to modify your file, import your data using the XLSX format because Excel by default does not produce valid CSV files.</source>
        <translation>Attention, si vous utilisez Excel pour modifier votre fichier, importez vos données au format XLSX car Excel ne génère pas par défaut des CSV corrects.</translation>
    </message>
    <message>
        <source>KeePass: in order to recover your vault&apos;s tree structure, use only the XML format.</source>
        <translation>KeePass&#xa0;: pour pouvoir récupérer l&apos;arborescence de votre coffre-fort KeePass, utilisez uniquement le format XML.</translation>
    </message>
    <message>
        <source>Reading file...</source>
        <translation>Lecture du fichier...</translation>
    </message>
    <message>
        <source>Creating elements: %1 / %2</source>
        <translation>Création des éléments&#xa0;: %1 / %2</translation>
    </message>
    <message>
        <source>Synchronizing...</source>
        <translation>Synchronisation...</translation>
    </message>
    <message>
        <source>Import files</source>
        <translation>Fichiers à importer</translation>
    </message>
    <message>
        <source>No file selected</source>
        <translation>Aucun fichier sélectionné</translation>
    </message>
    <message>
        <source>Your CSV file needs to be UTF-8 encoded.</source>
        <translation>Votre fichier CSV doit être encodé en UTF-8.</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>Le fichier ne peut pas être lu.</translation>
    </message>
    <message>
        <source>The file could not be deleted.</source>
        <translation>Le fichier n&apos;a pas pu être supprimé.</translation>
    </message>
    <message>
        <source>%1 imported elements</source>
        <translation>%1 éléments importés</translation>
    </message>
    <message>
        <source>Your data were read correctly but the synchronization of your vault failed. If you close your vault or the app, these data will not be saved.</source>
        <translation>Vos données ont été lues correctement mais la synchronisation de votre coffre-fort a échouée. Si vous fermez votre application ou votre coffre-fort, ces données ne seront pas sauvegardées.</translation>
    </message>
    <message>
        <source>Do not delete file</source>
        <translation>Ne pas supprimer le fichier</translation>
    </message>
    <message>
        <source>Delete imported file?</source>
        <translation>Supprimer le fichier importé&#xa0;?</translation>
    </message>
    <message>
        <source>Delete file</source>
        <translation>Supprimer le fichier</translation>
    </message>
</context>
<context>
    <name>InternetAccountCreationScreen</name>
    <message>
        <source>Account created</source>
        <translation>Compte créé</translation>
    </message>
    <message>
        <source>New account</source>
        <translation>Nouveau compte</translation>
    </message>
</context>
<context>
    <name>InternetAccountEditionScreen</name>
    <message>
        <source>Account edited</source>
        <translation>Compte modifié</translation>
    </message>
    <message>
        <source>Account edition</source>
        <translation>Modification du compte</translation>
    </message>
</context>
<context>
    <name>InternetAccountFormWidget</name>
    <message>
        <source>Account title</source>
        <translation>Titre du compte</translation>
    </message>
    <message>
        <source>Website name</source>
        <translation>Nom du site</translation>
    </message>
    <message>
        <source>Login/email for this website</source>
        <translation>Pseudo/email pour ce compte</translation>
    </message>
    <message>
        <source>Password for this website</source>
        <translation>Mot de passe pour ce site</translation>
    </message>
    <message>
        <source>Generate password</source>
        <translation>Générer un mot de passe</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Cannot have several empty urls.</source>
        <translation>Impossible d&apos;avoir plusieurs URL vides.</translation>
    </message>
    <message>
        <source>Invalid url</source>
        <translation>URL invalide</translation>
    </message>
    <message>
        <source>Website address (URL)</source>
        <translation>Adresse du site (URL)</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Retirer</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>TOTP</source>
        <translation>TOTP</translation>
    </message>
    <message>
        <source>TOTP code</source>
        <translation>Code TOTP</translation>
    </message>
    <message>
        <source>Suggestions:</source>
        <translation>Suggestions&#xa0;:</translation>
    </message>
    <message>
        <source>You are about to delete a TOTP key. If you continue, you may be locked out of your account forever. You should first remove the second factor TOTP authentication in this website account preferences. Deleting a TOTP key cannot be undone.</source>
        <translation>Vous allez supprimer une clé TOTP. Si vous continuez, vous pourriez ne plus jamais pouvoir vous connecter à votre compte. Vous devez préalablement supprimer la double authentification TOTP depuis les préférences de ce site. La suppression d&apos;une clé TOTP est irréversible.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
</context>
<context>
    <name>InternetAccountTileContent</name>
    <message>
        <source>Login/email for this website</source>
        <translation>Pseudo/email pour ce compte</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Open this url in browser</source>
        <translation>Ouvrir cette URL dans le navigateur</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>You are about to open a web address containing sensitive information with an insecure protocol. Do you want to continue?</source>
        <translation>Vous êtes sur le point d&apos;ouvrir une adresse web contenant des informations sensibles avec un protocole non sécurisé. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
</context>
<context>
    <name>LoginSuggestions</name>
    <message>
        <source>Login suggestions</source>
        <translation>Suggestions d&apos;identifiants</translation>
    </message>
</context>
<context>
    <name>MasterPasswordStrengthWidget</name>
    <message>
        <source>Very strong</source>
        <translation>Très fort</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Fort</translation>
    </message>
    <message>
        <source>Weak</source>
        <translation>Faible</translation>
    </message>
    <message>
        <source>Suggestions:</source>
        <translation>Suggestions&#xa0;:</translation>
    </message>
</context>
<context>
    <name>NewContactQRScreen</name>
    <message>
        <source>Hello,
I would like to be able to share passwords with you via Tessaryn. It is a free and secure password manager app.

Simply click on this link to accept this invitation: %1 .

Notice this link is private and can only be used once. It cannot be shared. It will expire on %2 at %3.</source>
        <translation>Bonjour,
J&apos;aimerais pouvoir partager des mots de passe avec vous via Tessaryn. C&apos;est une application gratuite et sécurisée de gestion de mots de passe.

Cliquez simplement sur ce lien pour accepter cette invitation&#xa0;: %1 .

Notez que ce lien est privé et ne peut être utilisé qu&apos;une seule fois. Il ne peut pas être partagé. Il expirera le %2 à %3.</translation>
    </message>
    <message>
        <source>Generate an invitation (2/2)</source>
        <translation>Générer une invitation (2/2)</translation>
    </message>
    <message>
        <source>If %1 is next to you, show him/her this QR code to scan or copy.</source>
        <translation>Si %1 est à côté de vous, montrez-lui ce QR code à scanner ou à recopier.</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>If %1 is not next to you, you can send him/her this message:</source>
        <translation>Si %1 n&apos;est pas à côté de vous, vous pouvez lui envoyer ce message&#xa0;:</translation>
    </message>
    <message>
        <source>Copy Message</source>
        <translation>Copier le Message</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
</context>
<context>
    <name>NewContactScanScreen</name>
    <message>
        <source>Type or scan an invitation code (1/2)</source>
        <translation>Scanner un code d&apos;invitation (1/2)</translation>
    </message>
    <message>
        <source>Type or scan the code generated by your contact</source>
        <translation>Saisissez ou scannez le code généré par votre contact</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>This invitation has been cancelled.</source>
        <translation>Cette invitation a été annulée.</translation>
    </message>
    <message>
        <source>Invalid code</source>
        <translation>Code erroné</translation>
    </message>
    <message>
        <source>You cannot be a trusted contact for yourself.</source>
        <translation>Vous ne pouvez pas être un contact de confiance pour vous-même.</translation>
    </message>
</context>
<context>
    <name>NewContactScreen</name>
    <message>
        <source>New trusted contact name</source>
        <translation>Nom du nouveau contact de confiance</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Name already taken</source>
        <translation>Ce contact existe déjà</translation>
    </message>
    <message>
        <source>Ex: </source>
        <translation>Ex: </translation>
    </message>
    <message>
        <source>Generate an invitation (1/2)</source>
        <translation>Générer une invitation (1/2)</translation>
    </message>
    <message>
        <source>Your name for this invitation</source>
        <translation>Votre nom pour cette invitation</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>NewContactSetNameScreen</name>
    <message>
        <source>Choose the new contact name (2/2)</source>
        <translation>Choisir le nom du nouveau contact (2/2)</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>Trusted contact %1 added</source>
        <translation>Contact de confiance %1 ajouté</translation>
    </message>
</context>
<context>
    <name>NewTotpScanScreen</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Invalid format</source>
        <translation>Format incorrect</translation>
    </message>
    <message>
        <source>Type or scan a new TOTP setup link</source>
        <translation>Saisissez ou scannez un lien de configuration d&apos;une nouvelle clé TOTP</translation>
    </message>
    <message>
        <source>TOTP code</source>
        <translation>Code TOTP</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
</context>
<context>
    <name>NextRetryTimer</name>
    <message>
        <source>Too many attempts, retry in </source>
        <translation>Trop de tentatives erronées, réessayez dans </translation>
    </message>
</context>
<context>
    <name>NoAccessContentCard</name>
    <message>
        <source>Forbidden access.</source>
        <translation>Accès non autorisé.</translation>
    </message>
</context>
<context>
    <name>NoteCard</name>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>See the note</source>
        <translation>Voir la note</translation>
    </message>
</context>
<context>
    <name>NoteDialog</name>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>ObscureTextButton</name>
    <message>
        <source>Show</source>
        <translation>Montrer</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Cacher</translation>
    </message>
    <message>
        <source>Show </source>
        <translation>Montrer le </translation>
    </message>
    <message>
        <source>Hide </source>
        <translation>Cacher le </translation>
    </message>
</context>
<context>
    <name>OfflineWarning</name>
    <message>
        <source>!!!&#xa0;OFFLINE MODE&#xa0;!!!</source>
        <translation>!!!&#xa0;MODE HORS-LIGNE&#xa0;!!!</translation>
    </message>
    <message>
        <source>Your changes will NOT be saved if you lock your vault or quit the app before syncing.</source>
        <translation>Vos changements ne seront PAS enregistrés si vous verrouillez votre coffre ou si vous quittez l&apos;application avant de les avoir synchronisés.</translation>
    </message>
</context>
<context>
    <name>OnBoardBiometryView</name>
    <message>
        <source>Biometric authentication</source>
        <translation>Authentification par biométrie</translation>
    </message>
    <message>
        <source>Unlock with fingerprint or facial recognition</source>
        <translation>Déverrouiller avec empreinte digitale ou reconnaissance faciale</translation>
    </message>
    <message>
        <source>Unlock with password only</source>
        <translation>Déverrouiller avec un mot de passe uniquement</translation>
    </message>
    <message>
        <source>You will be able to change this setting later</source>
        <translation>Vous pourrez modifier ce paramètre ultérieurement</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Cannot activate biometry</source>
        <translation>Impossible d&apos;activer la biométrie</translation>
    </message>
    <message>
        <source>Biometry activated</source>
        <translation>Biométrie activée</translation>
    </message>
</context>
<context>
    <name>PasswordCard</name>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Password history</source>
        <translation>Historique des mots de passe</translation>
    </message>
    <message>
        <source>Account edited</source>
        <translation>Compte modifié</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Type your master password in order to connect to:</source>
        <translation>Saisissez votre mot de passe maître afin de vous connecter à&#xa0;:</translation>
    </message>
    <message>
        <source>Your vault&apos;s password</source>
        <translation>Mot de passe de votre coffre</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Forgotten password?</source>
        <translation>Mot de passe oublié&#xa0;?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Wrong password</source>
        <translation>Mot de passe erroné</translation>
    </message>
</context>
<context>
    <name>PasswordGenerator</name>
    <message>
        <source>Regenerate</source>
        <translation>Régénérer</translation>
    </message>
    <message>
        <source>Password generator</source>
        <translation>Générateur de mot de passe</translation>
    </message>
    <message>
        <source>With special characters</source>
        <translation>Avec des caractères spéciaux</translation>
    </message>
    <message>
        <source>12 characters minimum recommended</source>
        <translation>12 caractères minimum recommandés</translation>
    </message>
    <message>
        <source>Without special characters</source>
        <translation>Sans caractères spéciaux</translation>
    </message>
    <message>
        <source>13 characters minimum recommended</source>
        <translation>13 caractères minimum recommandés</translation>
    </message>
    <message>
        <source>Numeric pin</source>
        <translation>Code PIN numérique</translation>
    </message>
    <message>
        <source>Easy to remember</source>
        <translation>Facile à retenir</translation>
    </message>
    <message>
        <source>6 words minimum recommended (length 10 on the slider)</source>
        <translation>6 mots minimum recommandés (longueur 10 sur la réglette)</translation>
    </message>
    <message>
        <source>Customize length</source>
        <translation>Personnaliser la longueur</translation>
    </message>
    <message>
        <source>Shorter</source>
        <translation>Plus court</translation>
    </message>
    <message>
        <source>Longer</source>
        <translation>Plus long</translation>
    </message>
    <message>
        <source>Could not copy content to clipboard.</source>
        <translation>La copie dans le presse-papier a échoué.</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source> copied to clipboard</source>
        <translation> copié dans le presse-papier</translation>
    </message>
</context>
<context>
    <name>PasswordHistory</name>
    <message>
        <source>Password history</source>
        <translation>Historique des mots de passe</translation>
    </message>
</context>
<context>
    <name>PasswordHistoryTile</name>
    <message>
        <source>password</source>
        <translation>mot de passe</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Restore password</source>
        <translation>Restaurer le mot de passe</translation>
    </message>
</context>
<context>
    <name>PaymentActionMenu</name>
    <message>
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>PaymentListEmpty</name>
    <message>
        <source>Add your first element</source>
        <translation>Ajouter votre premier élément</translation>
    </message>
</context>
<context>
    <name>PaymentTileContentBase</name>
    <message>
        <source>Could not copy content to clipboard.</source>
        <translation>La copie dans le presse-papier a échoué.</translation>
    </message>
    <message>
        <source> copied to clipboard</source>
        <translation> copié dans le presse-papier</translation>
    </message>
</context>
<context>
    <name>PaymentsList</name>
    <message>
        <source>Payment methods</source>
        <translation>Moyens de paiement</translation>
    </message>
</context>
<context>
    <name>PaymentsView</name>
    <message>
        <source>Delete this item?</source>
        <translation>Supprimer cet élément&#xa0;?</translation>
    </message>
    <message>
        <source>No element matches your search</source>
        <translation>Aucun élément ne correspond à votre recherche</translation>
    </message>
    <message>
        <source>Add a credit card</source>
        <translation>Ajouter une carte de crédit</translation>
    </message>
    <message>
        <source>Add an IBAN</source>
        <translation>Ajouter un IBAN</translation>
    </message>
    <message>
        <source>Credit card deleted</source>
        <translation>Carte supprimée</translation>
    </message>
    <message>
        <source>IBAN deleted</source>
        <translation>IBAN supprimé</translation>
    </message>
    <message>
        <source>Search a payment method</source>
        <translation>Rechercher un moyen de paiement</translation>
    </message>
</context>
<context>
    <name>PersoDeviceListModel</name>
    <message>
        <source>Missing status</source>
        <translation>Statut manquant</translation>
    </message>
    <message>
        <source>Last active </source>
        <translation>Dernière activité </translation>
    </message>
    <message>
        <source>Added on: </source>
        <translation>Ajouté le&#xa0;: </translation>
    </message>
    <message>
        <source>Tessaryn version: </source>
        <translation>Version Tessaryn&#xa0;: </translation>
    </message>
</context>
<context>
    <name>PersoDeviceListView</name>
    <message>
        <source>Revoke %1</source>
        <translation>Révoquer %1</translation>
    </message>
    <message>
        <source>This device will no longer be able to synchronize with this vault but this action will not delete the data stored locally on the device.

If you fear your data may have been compromised, do change all your passwords as soon as possible after the revocation.</source>
        <translation>Cet appareil ne pourra plus synchroniser ce coffre-fort mais cette action n&apos;effacera pas les données stockées localement sur cet appareil.

Si vous craignez que vos données n&apos;aient été compromises, modifiez tous vos mots de passe dès que possible après la révocation.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Revoke</source>
        <translation>Révoquer</translation>
    </message>
    <message>
        <source>This is the list of smartphones, tablets and computers that have a synchronized copy of your vault.</source>
        <translation>Voici la liste des smartphones, tablettes et ordinateurs qui ont une copie synchronisée de votre coffre-fort.</translation>
    </message>
    <message>
        <source>DANGER! You have not synced your vault on any other device. If there is a problem with this device, your data will be lost forever.</source>
        <translation>DANGER&#xa0;! Vous n&apos;avez pas synchronisé votre coffre sur un autre appareil. En cas de problème avec cet appareil, vos données seront définitivement perdues.</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Appareils</translation>
    </message>
    <message>
        <source>Connect a new device</source>
        <translation>Connecter un nouvel appareil</translation>
    </message>
    <message>
        <source>Revoke device</source>
        <translation>Révoquer l&apos;appareil</translation>
    </message>
    <message>
        <source>Cannot revoke %1</source>
        <translation>Impossible de révoquer %1</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
</context>
<context>
    <name>PersoSharedVaultCreationFormDialog</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Shared folder name</source>
        <translation>Nom du dossier partagé</translation>
    </message>
    <message>
        <source>Your name to display in the shared folder</source>
        <translation>Votre nom pour ce dossier partagé</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>Create a shared folder</source>
        <translation>Ajouter un dossier partagé</translation>
    </message>
</context>
<context>
    <name>PersoSharedVaultInfosScreen</name>
    <message>
        <source>Who can access %1</source>
        <translation>Accès de %1</translation>
    </message>
    <message>
        <source>Recipients</source>
        <translation>Destinataires</translation>
    </message>
    <message>
        <source> Add a recipient</source>
        <translation> Ajouter un destinataire</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Propriétaire</translation>
    </message>
    <message>
        <source>Remove ownership</source>
        <translation>Retirer les droits d&apos;administration</translation>
    </message>
    <message>
        <source>Make owner</source>
        <translation>Donner les droits d&apos;administration</translation>
    </message>
    <message>
        <source> Exclude from shared vault</source>
        <translation> Exclure du dossier partagé</translation>
    </message>
    <message>
        <source> Leave shared vault</source>
        <translation> Quitter le dossier partagé</translation>
    </message>
    <message>
        <source>Cannot invite contact</source>
        <translation>Impossible d&apos;inviter le contact</translation>
    </message>
    <message>
        <source>No trusted contact to invite</source>
        <translation>Aucun contact de confiance à inviter</translation>
    </message>
    <message>
        <source>This contact has not yet accepted your invitation.</source>
        <translation>Ce contact n&apos;a pas encore accepté votre invitation.</translation>
    </message>
    <message>
        <source>Successfully invited contact</source>
        <translation>Contact invité avec succès</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Make %1 owner of this shared vault?</source>
        <translation>Donner les droits d&apos;administration à %1 sur ce dossier partagé&#xa0;?</translation>
    </message>
    <message>
        <source>He/she will be able to perform potentially destructive actions on elements of this shared vault.</source>
        <translation>Il/elle pourra effectuer des actions potentiellement destructrices sur les éléments de ce dossier partagé.</translation>
    </message>
    <message>
        <source>Remove %1 ownership of this shared vault?</source>
        <translation>Retirer les droits d&apos;administration de %1 sur ce dossier partagé&#xa0;?</translation>
    </message>
    <message>
        <source>Remove %1 access to %2?</source>
        <translation>Enlever l&apos;accès à %1 pour %2&#xa0;?</translation>
    </message>
    <message>
        <source>He/she will not be able to access it anymore.</source>
        <translation>Il/elle ne pourra plus y accéder.</translation>
    </message>
    <message>
        <source>Exclude</source>
        <translation>Exclure</translation>
    </message>
    <message>
        <source>Leave this shared vault?</source>
        <translation>Quitter ce coffre-fort partagé&#xa0;?</translation>
    </message>
    <message>
        <source>You will not be able to access it anymore.</source>
        <translation>Vous ne pourrez plus y accéder.</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Cannot promote %1 to owner: %2</source>
        <translation>Impossible de donner les droits d&apos;administration à %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Cannot revoke %1: %2</source>
        <translation>Impossible de retirer les droits d&apos;administration de %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>The recipients exclusion failed.</source>
        <translation>Échec de l&apos;exclusion des destinataires.</translation>
    </message>
    <message>
        <source>Contact excluded</source>
        <translation>Contact exclu</translation>
    </message>
    <message>
        <source>Cannot leave shared vault</source>
        <translation>Impossible de quitter le coffre-fort partagé</translation>
    </message>
    <message>
        <source>Shared vault left</source>
        <translation>Coffre-fort partagé quitté</translation>
    </message>
</context>
<context>
    <name>PersoVaultLabel</name>
    <message>
        <source>PERSONAL vault</source>
        <translation>Coffre-fort PERSONNEL</translation>
    </message>
</context>
<context>
    <name>PersonalForgottenPasswordConfig</name>
    <message>
        <source>Forgotten password (with a trusted contact)</source>
        <translation>Mot de passe oublié (avec un contact de confiance)</translation>
    </message>
    <message>
        <source>You cannot activate the password forgotten procedure because you don&apos;t have any trusted contact yet.</source>
        <translation>Vous ne pouvez pas activer la procédure de mot de passe oublié car vous n&apos;avez pas encore de contact de confiance.</translation>
    </message>
    <message>
        <source>You have activated the password forgotten procedure with the following contact:</source>
        <translation>Vous avez activé la procédure de mot de passe oublié avec le contact suivant&#xa0;:</translation>
    </message>
    <message>
        <source>Deactivate forgotten password procedure</source>
        <translation>Désactiver la procédure de mot de passe oublié</translation>
    </message>
    <message>
        <source>Add another contact</source>
        <translation>Ajouter un autre contact</translation>
    </message>
    <message>
        <source>You have not activated the password forgotten procedure on any of your devices.</source>
        <translation>Vous n&apos;avez pas activé la procédure de mot de passe oublié sur l&apos;un de vos appareils.</translation>
    </message>
    <message>
        <source>Activate forgotten password procedure</source>
        <translation>Activer la procédure de mot de passe oublié</translation>
    </message>
    <message>
        <source>Cannot activate forgotten password procedure: </source>
        <translation>Impossible d&apos;activer la procédure de mot de passe oublié&#xa0;: </translation>
    </message>
    <message>
        <source>Forgotten password procedure activated</source>
        <translation>Procédure de mot de passe oublié activée</translation>
    </message>
    <message>
        <source>You will not be able to recover your master password from %1. Do you want to proceed?</source>
        <translation>Vous ne pourrez pas récupérer votre mot de passe maître auprès de %1. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Forgotten password procedure deactivation</source>
        <translation>Désactivation de la procédure de mot de passe oublié</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Cannot deactivate forgotten password procedure: </source>
        <translation>Impossible de désactiver la procédure de mot de passe oublié&#xa0;: </translation>
    </message>
    <message>
        <source>Forgotten password procedure deactivated</source>
        <translation>Procédure de mot de passe oublié désactivée</translation>
    </message>
</context>
<context>
    <name>PhysicalDataTransferCodeInput</name>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Wrong format</source>
        <translation>Format incorrect</translation>
    </message>
</context>
<context>
    <name>PlaceholderPage</name>
    <message>
        <source>This page is not available.</source>
        <translation>Cette page n&apos;est pas disponible.</translation>
    </message>
</context>
<context>
    <name>PrivacyPolicyLink</name>
    <message>
        <source>Privacy policy</source>
        <translation>Charte de données personnelles</translation>
    </message>
</context>
<context>
    <name>PrivacyPolicyTile</name>
    <message>
        <source>You can also read our </source>
        <translation>Vous pouvez également lire notre </translation>
    </message>
    <message>
        <source>privacy policy</source>
        <translation>charte données personnelles</translation>
    </message>
</context>
<context>
    <name>ProDeviceListModel</name>
    <message>
        <source>Type: </source>
        <translation>Type&#xa0;: </translation>
    </message>
    <message>
        <source>OS: </source>
        <translation>OS&#xa0;: </translation>
    </message>
    <message>
        <source>Tessaryn version: </source>
        <translation>Version Tessaryn&#xa0;: </translation>
    </message>
    <message>
        <source>Added on: </source>
        <translation>Ajouté le&#xa0;: </translation>
    </message>
</context>
<context>
    <name>ProDeviceListView</name>
    <message>
        <source>Revoke %1</source>
        <translation>Révoquer %1</translation>
    </message>
    <message>
        <source>This device will not be able to connect to this vault anymore. You will still be able to enroll another device. Your data will not be deleted from the server.</source>
        <translation>Cet appareil ne pourra plus se connecter à ce coffre, mais vous pourrez toujours enroller un nouvel appareil. Vos données ne seront pas supprimées du serveur.</translation>
    </message>
    <message>
        <source>You will be disconnected.</source>
        <translation>Vous serez déconnecté.</translation>
    </message>
    <message>
        <source>DANGER! This is your only device. If you continue, you will lose the ability to reset your master password because this feature only works from an authorized device. Make sure you have not forgotten your master password.</source>
        <translation>DANGER&#xa0;! C&apos;est votre dernier appareil. Si vous poursuivez, vous ne pourrez plus réinitialiser votre mot de passe maître parce que cette fonctionnalité ne fonctionne qu&apos;à partir d&apos;un appareil autorisé. Assurez-vous de ne pas avoir oublié votre mot de passe maître.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Revoke</source>
        <translation>Révoquer</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>This is the list of smartphones, tablets and computers from which you are allowed to access your vault.</source>
        <translation>Voici la liste des smartphones, tablettes et ordinateurs à partir desquels vous êtes autorisés à accéder à votre coffre-fort.</translation>
    </message>
    <message>
        <source>DANGER! You have not synced your vault on any other device. If there is a problem with this device, and if you&apos;ve also forgotten your master password, your data will be lost forever.</source>
        <translation>DANGER&#xa0;! Vous n&apos;avez pas synchronisé votre coffre sur un autre appareil. En cas de problème sur cet appareil, si vous avez également oublié votre mot de passe maître, vos données seront définitivement perdues.</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Appareils</translation>
    </message>
    <message>
        <source>Connect a new device</source>
        <translation>Connecter un nouvel appareil</translation>
    </message>
    <message>
        <source>Edit device name</source>
        <translation>Modifier le nom de l&apos;appareil</translation>
    </message>
    <message>
        <source>Revoke device</source>
        <translation>Révoquer l&apos;appareil</translation>
    </message>
    <message>
        <source>Type new device name</source>
        <translation>Saisissez le nouveau nom de l&apos;appareil</translation>
    </message>
    <message>
        <source>Cannot rename device: </source>
        <translation>Impossible de renommer l&apos;appareil&#xa0;: </translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Cannot revoke %1</source>
        <translation>Impossible de révoquer %1</translation>
    </message>
</context>
<context>
    <name>ProSharedVaultInfosScreen</name>
    <message>
        <source>Exclude these recipients from shared vault?</source>
        <translation>Exclure ces destinataires du dossier partagé&#xa0;?</translation>
    </message>
    <message>
        <source>This action cannot be undone.</source>
        <translation>Cette action est définitive.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Exclude</source>
        <translation>Exclure</translation>
    </message>
    <message>
        <source>Who can access %1</source>
        <translation>Accès de %1</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>You are the last owner of this shared vault.</source>
        <translation>Vous êtes le dernier propriétaire de ce coffre-fort partagé.</translation>
    </message>
    <message>
        <source> Leave shared vault</source>
        <translation> Quitter le dossier partagé</translation>
    </message>
    <message>
        <source>Recipients</source>
        <translation>Destinataires</translation>
    </message>
    <message>
        <source> Add recipients</source>
        <translation> Ajouter des destinataires</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
    <message>
        <source>You cannot select all the owners.</source>
        <translation>Vous ne pouvez pas sélectionner tous les propriétaires.</translation>
    </message>
    <message>
        <source>Make owner</source>
        <translation>Rendre propriétaire</translation>
    </message>
    <message>
        <source>Make editor</source>
        <translation>Rendre éditeur</translation>
    </message>
    <message>
        <source>Make reader</source>
        <translation>Rendre lecteur</translation>
    </message>
    <message>
        <source>Make blind</source>
        <translation>Rendre aveugle</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>The recipients exclusion failed.</source>
        <translation>Échec de l&apos;exclusion des destinataires.</translation>
    </message>
    <message>
        <source>Contact excluded</source>
        <translation>Contact exclu</translation>
    </message>
    <message>
        <source>Give owner access level to these recipients?</source>
        <translation>Donner les droits d&apos;administration à ces destinataires&#xa0;?</translation>
    </message>
    <message>
        <source>Give editor access level to these recipients?</source>
        <translation>Donner les droits d&apos;édition à ces destinataires&#xa0;?</translation>
    </message>
    <message>
        <source>Leave this shared vault?</source>
        <translation>Quitter ce coffre-fort partagé&#xa0;?</translation>
    </message>
    <message>
        <source>You will not be able to access it anymore.</source>
        <translation>Vous ne pourrez plus y accéder.</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Cannot leave shared vault</source>
        <translation>Impossible de quitter le coffre-fort partagé</translation>
    </message>
    <message>
        <source>Shared vault left</source>
        <translation>Coffre-fort partagé quitté</translation>
    </message>
</context>
<context>
    <name>ProSharedVaultRecipientAdditionScreen</name>
    <message>
        <source>Type an email</source>
        <translation>Saisir un email</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Effacer la recherche</translation>
    </message>
    <message>
        <source>You can only add people that have created a Tessaryn PRO vault in the same bank as yours.</source>
        <translation>Vous ne pouvez ajouter que des personnes qui ont créé un coffre-fort Tessaryn PRO dans la même banque que la vôtre.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Recipients</source>
        <translation>Destinataires</translation>
    </message>
    <message>
        <source>No result.</source>
        <translation>Aucun résultat.</translation>
    </message>
    <message>
        <source>Please type more than 3 characters</source>
        <translation>Saisir plus de 3 caractères.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Cannot give access to %1: %2</source>
        <translation>Impossible de donner l&apos;accès à %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Access granted to %1</source>
        <translation>Accès donné à %1</translation>
    </message>
    <message>
        <source>You are about to give these recipients access to %1:</source>
        <translation>Vous êtes sur le point d&apos;autoriser ces destinataires à accéder à %1&#xa0;:</translation>
    </message>
    <message>
        <source>Proceed?</source>
        <translation>Continuer&#xa0;?</translation>
    </message>
</context>
<context>
    <name>ProVaultEmailSetupScreen</name>
    <message>
        <source>PRO vault setup</source>
        <translation>Configuration d&apos;un coffre-fort PRO</translation>
    </message>
    <message>
        <source>Type your pro email</source>
        <translation>Saisissez votre email pro</translation>
    </message>
    <message>
        <source>An e-mail will be sent to this address to confirm this device activation.</source>
        <translation>Un email sera envoyé à cette adresse pour confirmer l&apos;activation de cet appareil.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
</context>
<context>
    <name>ProVaultFallbackRecoveryPage</name>
    <message>
        <source>Choose a master password</source>
        <translation>Choisissez un mot de passe maître</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Do you really wish to cancel the recovery request?</source>
        <translation>Voulez-vous vraiment annuler cette demande de récupération&#xa0;?</translation>
    </message>
    <message>
        <source>Do you really wish to close the recovery request?</source>
        <translation>Voulez-vous vraiment clôturer cette demande de récupération&#xa0;?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>Forgotten password</source>
        <translation>Mot de passe oublié</translation>
    </message>
    <message>
        <source>A new request has been initiated</source>
        <translation>Une nouvelle demande a été initiée</translation>
    </message>
    <message>
        <source>Fallback recovery procedure cancelled.</source>
        <translation>Procédure de récupération annulée.</translation>
    </message>
    <message>
        <source>Master password used to initiate the recovery request</source>
        <translation>Mot de passe maître utilisé pour initier la procédure de récupération</translation>
    </message>
    <message>
        <source>Password saved</source>
        <translation>Mot de passe enregistré</translation>
    </message>
</context>
<context>
    <name>ProVaultLabel</name>
    <message>
        <source>PRO vault</source>
        <translation>Coffre-fort PRO</translation>
    </message>
</context>
<context>
    <name>ProVaultPasswordForgottenOptions</name>
    <message>
        <source>Recovery with a connected device</source>
        <translation>Récupération via un appareil connecté</translation>
    </message>
    <message>
        <source>The application encountered an issue when fetching your other authorized devices (probably an internet connection issue).</source>
        <translation>L&apos;application a rencontré un problème lors de la récupération de vos autres appareils autorisés (probablement un problème de connexion internet).</translation>
    </message>
    <message>
        <source>If you still have access to another device where your vault is fully authorized, you can start the forgotten password procedure from that device.</source>
        <translation>Si vous avez encore un autre appareil sur lequel votre coffre-fort est entièrement autorisé, vous pouvez démarrer la procédure de mot de passe oublié depuis cet appareil.</translation>
    </message>
    <message>
        <source>Ouch, you have no device completely enrolled. This method is unfortunately unavailable.</source>
        <translation>Aïe, vous n&apos;avez aucun autre appareil entièrement enrôlé. Cette méthode n&apos;est malheureusement pas disponible.</translation>
    </message>
    <message>
        <source>Well done, you have enrolled another device to recover your password 📱</source>
        <translation>Bien joué, vous avez configuré un autre appareil pour récupérer votre mot de passe 📱</translation>
    </message>
    <message>
        <source>Well done, you have enrolled other devices to recover your password 📱</source>
        <translation>Bien joué, vous avez configuré d&apos;autres appareils pour récupérer votre mot de passe 📱</translation>
    </message>
    <message>
        <source>The above device contains a recovery key for your vault. If you still can access it, start the password forgotten procedure from that device.</source>
        <translation>L&apos;appareil ci-dessus contient une clé de récupération de votre coffre-fort. Si vous y avez encore accès, démarrez la procédure de mot de passe oublié depuis cet appareil.</translation>
    </message>
    <message>
        <source>The above devices each contain a recovery key for your vault. If you still can access one of them, start the password forgotten procedure from that device.</source>
        <translation>Les appareils ci-dessus contiennent chacun une clé de récupération de votre coffre-fort. Si vous pouvez encore accéder à l&apos;un d&apos;entre eux, démarrez la procédure de mot de passe oublié depuis l&apos;appareil en question.</translation>
    </message>
    <message>
        <source>Fallback recovery protocol</source>
        <translation>Protocole de récupération de secours</translation>
    </message>
    <message>
        <source>The application encountered an issue when fetching your fallback recovery configuration (probably an internet connection issue).</source>
        <translation>L&apos;application a rencontré un problème lors de la récupération de votre configuration de secours (probablement un problème de connexion internet).</translation>
    </message>
    <message>
        <source>A fallback protocol may have been configured to let you recover access to your vault. Try to reopen this page with a valid internet connection or contact your support.</source>
        <translation>Un protocole de secours a peut-être été configuré pour votre coffre-fort pour vous permettre d&apos;en récupérer l&apos;accès. Essayez de réouvrir cette page avec une connexion internet opérationnelle ou contactez votre support.</translation>
    </message>
    <message>
        <source>Ouch, the fallback recovery protocol has not been set up for your vault. This method is unfortunately not available.</source>
        <translation>Aïe, le protocole de secours n&apos;a pas été configuré pour votre coffre-fort. Cette méthode n&apos;est malheureusement pas disponible.</translation>
    </message>
    <message>
        <source>A problem with your connected device?</source>
        <translation>Un problème avec votre appareil connecté&#xa0;?</translation>
    </message>
    <message>
        <source>A fallback recovery protocol has been set up for you by an administrator 🛟</source>
        <translation>Un protocole de secours a été configuré pour vous par un administrateur 🛟</translation>
    </message>
    <message>
        <source>By clicking &quot;Start&quot;, a request will be sent to trusted persons (defined by your administrator) to unblock you. As soon as all persons will have agreed, you will be able to create a new master password.</source>
        <translation>En cliquant sur &quot;Démarrer&quot;, une demande sera envoyée aux personnes de confiance (définies par votre administrateur) pour vous débloquer. Dès lors que toutes les personnes auront accepté, vous pourrez créer un nouveau mot de passe maître.</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Démarrer</translation>
    </message>
</context>
<context>
    <name>ProVaultPasswordShamirRecovery</name>
    <message>
        <source>Restart the password recovery</source>
        <translation>Relancer la récupération de mot de passe</translation>
    </message>
    <message>
        <source>Unlock my vault</source>
        <translation>Déverrouiller mon coffre-fort</translation>
    </message>
</context>
<context>
    <name>ProVaultResetPasswordScreen</name>
    <message>
        <source>Choose a master password</source>
        <translation>Choisissez un mot de passe maître</translation>
    </message>
    <message>
        <source>Tessaryn PRO password reset</source>
        <translation>Réinitialisation du mot de passe Tessaryn PRO</translation>
    </message>
    <message>
        <source>1. Ask for a password reset</source>
        <translation>1. Demander une réinitialisation du mot de passe</translation>
    </message>
    <message>
        <source>Request reset</source>
        <translation>Demander une réinitialisation</translation>
    </message>
    <message>
        <source>An administrator will have to accept your request, then you will receive a reset code by email.</source>
        <translation>Un administrateur devra accepter votre demande, puis vous recevrez un code de réinitialisation par email.</translation>
    </message>
    <message>
        <source>2. Type your reset code</source>
        <translation>2. Saisir votre code de réinitialisation</translation>
    </message>
    <message>
        <source>Reset code received by email</source>
        <translation>Code de réinitialisation reçu par email</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Verify code</source>
        <translation>Vérifier le code</translation>
    </message>
    <message>
        <source>Email sent.</source>
        <translation>Email envoyé.</translation>
    </message>
    <message>
        <source>Request sent to admin.</source>
        <translation>Demande envoyée à l&apos;administrateur.</translation>
    </message>
    <message>
        <source>Cannot verify reset token: </source>
        <translation>Impossible de vérifier le jeton de réinitialisation&#xa0;: </translation>
    </message>
    <message>
        <source>Password saved</source>
        <translation>Mot de passe enregistré</translation>
    </message>
</context>
<context>
    <name>ProVaultSsoOrMailConfigScreen</name>
    <message>
        <source>PRO vault setup</source>
        <translation>Configuration d&apos;un coffre-fort PRO</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>SSO</source>
        <translation>SSO</translation>
    </message>
    <message>
        <source>Authentication method available for this vault</source>
        <translation>Méthode d&apos;authentification disponible pour ce coffre</translation>
    </message>
    <message>
        <source>SSO (Single-Sign-On) is activated via the administrator console: it automatically links your vault to your business user account, without the need for e-mail or manual steps.</source>
        <translation>Le SSO (Single-Sign-On) est activé via la console administrateur&#xa0;: il permet de lier automatiquement votre coffre-fort à votre compte utilisateur professionnel, sans passer par un e-mail ou des étapes manuelles.</translation>
    </message>
    <message>
        <source>Choose which method you would like to continue with:</source>
        <translation>Choisissez avec quelle méthode vous souhaitez poursuivre&#xa0;:</translation>
    </message>
    <message>
        <source>Or</source>
        <translation>Ou</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>Adresse email</translation>
    </message>
    <message>
        <source>You must enter your e-mail address to receive a validation link. You will then need to click on this link to confirm your identity and finalize the association of your vault with your device.</source>
        <translation>Vous devez saisir votre adresse e-mail afin de recevoir un lien de validation. Il vous faudra ensuite cliquer sur ce lien pour confirmer votre identité et finaliser l&apos;association de votre coffre-fort à votre appareil.</translation>
    </message>
    <message>
        <source>Successful authentication 🎉</source>
        <translation>L&apos;authentification a réussi 🎉</translation>
    </message>
    <message>
        <source>Successful authentication but enrollment failed. Falling back to manual enrollment.</source>
        <translation>L&apos;authentification a réussi mais l&apos;enrollement a échoué. Retour à la méthode manuelle.</translation>
    </message>
    <message>
        <source>Click on the &quot;Continue &gt;&quot; button at the bottom of the page.</source>
        <translation>Cliquez sur le bouton &quot;Continuer &gt;&quot; en bas de page.</translation>
    </message>
</context>
<context>
    <name>ProxyListTile</name>
    <message>
        <source>HTTPS proxy config</source>
        <translation>Configuration proxy HTTPS</translation>
    </message>
</context>
<context>
    <name>ProxyManualConfig</name>
    <message>
        <source>Manual proxy configuration</source>
        <translation>Configuration manuelle du proxy</translation>
    </message>
    <message>
        <source>Use the detected configuration</source>
        <translation>Utiliser la configuration détectée</translation>
    </message>
    <message>
        <source>Example: </source>
        <translation>Exemple&#xa0;: </translation>
    </message>
    <message>
        <source>Proxy configuration</source>
        <translation>Configuration du proxy</translation>
    </message>
    <message>
        <source>This configuration works!</source>
        <translation>Cette configuration fonctionne&#xa0;!</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Tester</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Detected configuration: </source>
        <translation>Configuration détectée&#xa0;: </translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
</context>
<context>
    <name>QRButtonPlaceholder</name>
    <message>
        <source>Scan</source>
        <translation>Scanner</translation>
    </message>
</context>
<context>
    <name>RecipientRowModel</name>
    <message>
        <source>me</source>
        <translation>moi</translation>
    </message>
</context>
<context>
    <name>RecoverVaultScreen</name>
    <message>
        <source>Recovery of saved data</source>
        <translation>Récupération des données sauvegardées</translation>
    </message>
    <message>
        <source>Ask one of your trusted contacts to whom you have entrusted a backup of your data to generate a recovery code for you.</source>
        <translation>Demandez à l&apos;un de vos contacts de confiance à qui vous avez confié votre sauvegarde de vous générer un code de récupération.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>Type your master password to continue</source>
        <translation>Saisissez votre mot de passe maître pour continuer</translation>
    </message>
    <message>
        <source>Vault %1 created</source>
        <translation>Coffre-fort %1 créé</translation>
    </message>
</context>
<context>
    <name>RecoveryProcedureToApprove</name>
    <message>
        <source>%1 of the bank %2 needs your help</source>
        <translation>%1 de la banque %2 a besoin de votre aide</translation>
    </message>
    <message>
        <source>Request expiration: %1 (until %2 at %3)</source>
        <translation>Expiration de la demande&#xa0;: %1 (jusqu&apos;au %2 à %3)</translation>
    </message>
    <message>
        <source>Request date: %1 at %2</source>
        <translation>Date de la demande&#xa0;: %1 à %2</translation>
    </message>
    <message>
        <source>From: device %1 (type %2 - %3)</source>
        <translation>Depuis&#xa0;: appareil %1 (type %2 - %3)</translation>
    </message>
    <message>
        <source>Refuse</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>Approve request</source>
        <translation>Approuver la demande</translation>
    </message>
</context>
<context>
    <name>RecoveryRequestSummaryBlock</name>
    <message>
        <source>Last status update: </source>
        <translation>Dernière mise à jour du statut&#xa0;: </translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Rafraîchir</translation>
    </message>
    <message>
        <source>Request date</source>
        <translation>Date de la demande</translation>
    </message>
    <message>
        <source>Expiry date</source>
        <translation>Date d&apos;expiration</translation>
    </message>
    <message>
        <source>For any question or follow-up, you can write to this email address:</source>
        <translation>Pour toute question ou relance, vous pouvez envoyer un message à cette adresse mail&#xa0;:</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Consulter</translation>
    </message>
</context>
<context>
    <name>RelativeTime</name>
    <message>
        <source>a moment ago</source>
        <translation>il y a un instant</translation>
    </message>
    <message>
        <source>a minute ago</source>
        <translation>il y a une minute</translation>
    </message>
    <message>
        <source>%1 minutes ago</source>
        <translation>il y a %1 minutes</translation>
    </message>
    <message>
        <source>about an hour ago</source>
        <translation>il y a environ une heure</translation>
    </message>
    <message>
        <source>%1 hours ago</source>
        <translation>il y a %1 heures</translation>
    </message>
    <message>
        <source>a day ago</source>
        <translation>il y a un jour</translation>
    </message>
    <message>
        <source>%1 days ago</source>
        <translation>il y a %1 jours</translation>
    </message>
    <message>
        <source>about a month ago</source>
        <translation>il y a environ un mois</translation>
    </message>
    <message>
        <source>%1 months ago</source>
        <translation>il y a %1 mois</translation>
    </message>
    <message>
        <source>about a year ago</source>
        <translation>il y a environ un an</translation>
    </message>
    <message>
        <source>%1 years ago</source>
        <translation>il y a %1 ans</translation>
    </message>
</context>
<context>
    <name>ReleaseNotes</name>
    <message>
        <source>Release notes</source>
        <translation>Notes de version</translation>
    </message>
</context>
<context>
    <name>RemainingTime</name>
    <message>
        <source>%1 days left</source>
        <translation>%1 jours restants</translation>
    </message>
    <message>
        <source>%1 hours left</source>
        <translation>%1 heures restantes</translation>
    </message>
    <message>
        <source>1 hour left</source>
        <translation>1 heure restante</translation>
    </message>
    <message>
        <source>%1 minutes left</source>
        <translation>%1 minutes restantes</translation>
    </message>
    <message>
        <source>1 minute left</source>
        <translation>1 minute restante</translation>
    </message>
    <message>
        <source>expired</source>
        <translation>expirée</translation>
    </message>
    <message>
        <source>less than a minute left</source>
        <translation>moins d&apos;une minute restante</translation>
    </message>
</context>
<context>
    <name>SafetyHintTile</name>
    <message>
        <source>Is it safe to keep my bank information here?</source>
        <translation>Est-il sécurisé de conserver mes informations bancaires ici&#xa0;?</translation>
    </message>
    <message>
        <source>As with the rest of your data, your bank card data can be accessed by you only.
To be able to read it, one must first have access to your device, unlock it, then type your Tessaryn password (it would be easier to steal your bank card 😅).</source>
        <translation>Comme pour le reste de vos données, les données de votre carte bancaire ne sont accessibles que par vous. Pour pouvoir les lire, il faudrait d&apos;abord avoir accès à votre appareil, le déverrouiller, puis saisir votre mot de passe Tessaryn (il serait plus simple de voler votre carte bancaire 😅).</translation>
    </message>
</context>
<context>
    <name>SearchFooter</name>
    <message>
        <source>Search a credential</source>
        <translation>Rechercher un identifiant</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
</context>
<context>
    <name>SecureCodeCreationScreen</name>
    <message>
        <source>Code created</source>
        <translation>Code créé</translation>
    </message>
    <message>
        <source>New Code</source>
        <translation>Nouveau code</translation>
    </message>
</context>
<context>
    <name>SecureCodeEditionScreen</name>
    <message>
        <source>Code edition</source>
        <translation>Modification du code</translation>
    </message>
    <message>
        <source>Code edited</source>
        <translation>Code modifié</translation>
    </message>
</context>
<context>
    <name>SecureCodeFormWidget</name>
    <message>
        <source>You can save a secret code: bike padlock, parking digicode, wifi code...</source>
        <translation>Vous pouvez enregistrer un code secret&#xa0;: cadenas de vélo, digicode de parking, code wifi...</translation>
    </message>
    <message>
        <source>Code title</source>
        <translation>Titre du code</translation>
    </message>
    <message>
        <source>Bike padlock</source>
        <translation>Cadenas de vélo</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>SecureCodeTileContent</name>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
</context>
<context>
    <name>SecurityAlertText</name>
    <message>
        <source>: An abnormal behavior has been detected in the fallback recovery protocol. No risk for your data. Please contact your administrator because new users may be at risk.</source>
        <translation>&#xa0;: Un comportement anormal a été détecté dans le protocole de secours. Aucun risque pour vos données. Merci de contacter votre administrateur, car de nouveaux utilisateurs pourraient être vulnérables.</translation>
    </message>
    <message>
        <source> Your sharing public key has changed on the server, which is abnormal. Please contact your administrator. We have fixed it, but someone may have been able to intercept content recently shared with you.</source>
        <translation> Votre clé publique de partage a été modifiée sur le serveur, ce qui n&apos;est pas normal. Veuillez contacter votre administrateur. Nous l&apos;avons corrigée, mais quelqu&apos;un pourrait avoir intercepté des éléments partagés récemment avec vous.</translation>
    </message>
    <message>
        <source> Your signing public key has changed on the server, which is abnormal. Please contact your administrator.</source>
        <translation> Votre clé publique de signature a été modifiée sur le serveur, ce qui n&apos;est pas normal. Veuillez contacter votre administrateur.</translation>
    </message>
    <message>
        <source>Security alert</source>
        <translation>Alerte de sécurité</translation>
    </message>
</context>
<context>
    <name>SelectVaultToUnlock</name>
    <message>
        <source>Connect</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Choose a master password</source>
        <translation>Choisissez un mot de passe maître</translation>
    </message>
    <message>
        <source>Password saved</source>
        <translation>Mot de passe enregistré</translation>
    </message>
    <message>
        <source>Previous master password</source>
        <translation>Ancien mot de passe maître</translation>
    </message>
    <message>
        <source>Changes made on this device were saved with the master password used before it was changed. Type that previous master password to send them to:</source>
        <translation>Des modifications faites sur cet appareil ont été enregistrées avec le mot de passe maître utilisé avant son changement. Saisissez cet ancien mot de passe maître pour les envoyer vers&#xa0;:</translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message>
        <source>Global settings</source>
        <translation>Paramètres Généraux</translation>
    </message>
</context>
<context>
    <name>ShamirApproval</name>
    <message>
        <source>Minimum %1 trusted person(s) among %2 designated.</source>
        <translation>Minimum %1 personne(s) de confiance parmi %2 désignée(s).</translation>
    </message>
    <message>
        <source>Requests linked to the fallback procedure</source>
        <translation>Demandes liées à la récupération de mot de passe</translation>
    </message>
    <message>
        <source>Fallback unlocking requests</source>
        <translation>Demandes de déverrouillage de secours</translation>
    </message>
    <message>
        <source>Insufficient security.</source>
        <translation>Sécurité insuffisante.</translation>
    </message>
    <message>
        <source>Every trusted person will be able to unlock any vault on their own!</source>
        <translation>Chaque personne de confiance peut déverrouiller n&apos;importe quel coffre-fort à elle seule&#xa0;!</translation>
    </message>
    <message>
        <source>Moderate security.</source>
        <translation>Sécurité modérée.</translation>
    </message>
    <message>
        <source>Good security.</source>
        <translation>Bonne sécurité.</translation>
    </message>
    <message>
        <source>Very good security.</source>
        <translation>Très bonne sécurité.</translation>
    </message>
    <message>
        <source>Extremely secure, but probably not very practical.</source>
        <translation>Sécurité extrême, mais probablement peu pratique.</translation>
    </message>
    <message>
        <source>No resilience.</source>
        <translation>Aucune résilience.</translation>
    </message>
    <message>
        <source>The absence of a single trusted person prevents from using the fallback protocol.</source>
        <translation>L&apos;absence d&apos;une seule personne de confiance empêche d&apos;utiliser le protocole de secours.</translation>
    </message>
    <message>
        <source>The fallback protocol cannot be used to unlock a trusted person&apos;s vault.</source>
        <translation>Le protocole de secours ne peut pas être utilisé pour déverrouiller le coffre d&apos;une personne de confiance.</translation>
    </message>
    <message>
        <source>Low resilience.</source>
        <translation>Faible résilience.</translation>
    </message>
    <message>
        <source>The protocol can be used even in the absence of one trusted person, except if the vault to unlock belongs to another trusted person.</source>
        <translation>Le protocole de secours peut être utilisé même en l&apos;absence d&apos;une personne de confiance, sauf si le coffre-fort à déverrouiller est celui d&apos;une autre personne de confiance.</translation>
    </message>
    <message>
        <source>Good resilience.</source>
        <translation>Bonne résilience.</translation>
    </message>
    <message>
        <source>The protocol can be used even in the absence of one trusted person and including to unlock another trusted person&apos;s vault.</source>
        <translation>Le protocole de secours peut être utilisé même en l&apos;absence d&apos;une personne de confiance et y compris pour déverrouiller le coffre-fort d&apos;une autre personne de confiance.</translation>
    </message>
    <message>
        <source>Very good resilience.</source>
        <translation>Très bonne résilience.</translation>
    </message>
    <message>
        <source>The protocol can be used even in the absence of %1 trusted persons.</source>
        <translation>Le protocole de secours peut être utilisé même en l&apos;absence de %1 personnes de confiance.</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>En cours</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nouveau</translation>
    </message>
    <message>
        <source>No fallback protocol</source>
        <translation>Aucun protocole de secours</translation>
    </message>
    <message>
        <source>Fallback protocol %1</source>
        <translation>Protocole de secours %1</translation>
    </message>
</context>
<context>
    <name>ShamirApprovalConfirmationDialog</name>
    <message>
        <source>Are you sure to approve this request?</source>
        <translation>Êtes-vous sûr d&apos;approuver cette demande&#xa0;?</translation>
    </message>
    <message>
        <source>I approve the request</source>
        <translation>J&apos;approuve la demande</translation>
    </message>
    <message>
        <source>By approving this request, you confirm that you have applied all necessary control measures to reliably verify the requester&apos;s identity.</source>
        <translation>En approuvant cette demande, vous confirmez avoir appliqué l&apos;ensemble des mesures de contrôle nécessaires pour vérifier de manière fiable l&apos;identité du demandeur.</translation>
    </message>
    <message>
        <source>These measures can include, for instance:</source>
        <translation>Ces mesures peuvent inclure, par exemple&#xa0;:</translation>
    </message>
    <message>
        <source>In person: verification of official ID, visual confirmation of the person, checking a badge or secure access.</source>
        <translation>En présentiel&#xa0;: vérification d&apos;une pièce d&apos;identité officielle, confirmation visuelle de la personne, contrôle d&apos;un badge ou d&apos;un accès sécurisé.</translation>
    </message>
    <message>
        <source>Remotely: validation via a secure authentication channel, confirmation via video exchange, or verification of the business address used.</source>
        <translation>À distance&#xa0;: validation via un canal d&apos;authentification sécurisé, confirmation par un échange vidéo, ou vérification de l&apos;adresse professionnelle utilisée.</translation>
    </message>
    <message>
        <source>I confirm that I have verified the identity of the person making the request</source>
        <translation>Je confirme m&apos;être assuré de l&apos;identité de la personne à l&apos;origine de la demande</translation>
    </message>
</context>
<context>
    <name>ShamirApprovalPage</name>
    <message>
        <source>Password recovery requests</source>
        <translation>Demandes de récupération de mot de passe</translation>
    </message>
    <message>
        <source>Pwd. recovery</source>
        <translation>Récup. de mdp</translation>
    </message>
    <message>
        <source>Protocol change requests</source>
        <translation>Demandes de modification du protocole</translation>
    </message>
    <message>
        <source>Protocol change</source>
        <translation>Modif. du protocole</translation>
    </message>
    <message>
        <source>As a designated trusted person, you hold a part of the backup keys that allow unlocking other people&apos;s vaults.</source>
        <translation>En tant que personne de confiance désignée, vous détenez une partie des clés de secours permettant de déverrouiller les coffres-forts d&apos;autres personnes.</translation>
    </message>
    <message>
        <source>As a designated trusted person, any proposed changes to the fallback recovery protocol configuration are subject to your approval.</source>
        <translation>En tant que personne de confiance désignée, les éventuelles propositions de changement de configuration du protocole de récupération de secours sont soumises à votre approbation.</translation>
    </message>
    <message>
        <source>No pending request for now.</source>
        <translation>Aucune demande en attente pour l&apos;instant.</translation>
    </message>
    <message>
        <source>You have successfully approved the request. Other trusted persons may still need to approve the request as well.</source>
        <translation>Vous avez approuvé la demande avec succès. D&apos;autres personnes de confiance doivent peut-être encore approuver également la demande.</translation>
    </message>
    <message>
        <source>You have successfully approved this config change. Other trusted persons may still need to approve it as well.</source>
        <translation>Vous avez approuvé ce changement de configuration avec succès. D&apos;autres personnes de confiance doivent peut-être encore l&apos;approuver.</translation>
    </message>
    <message>
        <source>You have successfully denied approval of this config change. However, other trusted persons may still approve it.</source>
        <translation>Vous avez refusé d&apos;approuver ce changement de configuration avec succès. Néanmoins, d&apos;autres personnes de confiance pourraient encore l&apos;approuver.</translation>
    </message>
</context>
<context>
    <name>ShamirConfigChangeApprovalConfirmationDialog</name>
    <message>
        <source>Are you sure to approve this configuration change?</source>
        <translation>Êtes-vous sûr d&apos;approuver ce changement de configuration&#xa0;?</translation>
    </message>
    <message>
        <source>Approve the change</source>
        <translation>Approuver la modification</translation>
    </message>
    <message>
        <source>This choice has real consequences for the security of your colleagues&apos; data, so make sure you have read the details of the proposed configuration carefully.</source>
        <translation>Ce choix a de vraies conséquences sur la sécurité des données de vos collègues, assurez-vous d&apos;avoir bien lu le détail de la configuration proposée.</translation>
    </message>
    <message>
        <source>Once validated, you will not be able to change your choice.</source>
        <translation>Une fois validé, vous ne pourrez plus modifier ce choix.</translation>
    </message>
</context>
<context>
    <name>ShamirConfigChangeDenialConfirmationDialog</name>
    <message>
        <source>Are you sure you want to vote against this configuration change?</source>
        <translation>Êtes-vous sûr de vouloir voter contre ce changement de configuration&#xa0;?</translation>
    </message>
    <message>
        <source>Do not approve</source>
        <translation>Ne pas approuver</translation>
    </message>
    <message>
        <source>Once validated, you will not be able to change your choice.</source>
        <translation>Une fois validé, vous ne pourrez plus modifier ce choix.</translation>
    </message>
</context>
<context>
    <name>ShamirConfirmationDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>User email:</source>
        <translation>Email utilisateur&#xa0;:</translation>
    </message>
    <message>
        <source>Request date:</source>
        <translation>Date de la demande&#xa0;:</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Appareil&#xa0;:</translation>
    </message>
    <message>
        <source>Reminder:</source>
        <translation>Rappel&#xa0;:</translation>
    </message>
</context>
<context>
    <name>ShamirDenialConfirmationDialog</name>
    <message>
        <source>Are you sure you want to vote against approval of this request?</source>
        <translation>Êtes-vous sûr de voter contre l&apos;approbation de cette demande&#xa0;?</translation>
    </message>
    <message>
        <source>Do not approve</source>
        <translation>Ne pas approuver</translation>
    </message>
    <message>
        <source>This action cannot be undone.</source>
        <translation>Cette action est définitive.</translation>
    </message>
</context>
<context>
    <name>ShamirRecovery</name>
    <message>
        <source>Request refused by trusted persons</source>
        <translation>Demande refusée par les personnes de confiance</translation>
    </message>
    <message>
        <source>Password recovery request expired</source>
        <translation>Demande de récupération de mot de passe expirée</translation>
    </message>
    <message>
        <source>Password recovery approved</source>
        <translation>Demande de récupération de mot de passe approuvée</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>Password recovery request pending</source>
        <translation>Demande de récupération de mot de passe en attente</translation>
    </message>
    <message>
        <source>Cancel the password recovery request</source>
        <translation>Annuler la demande de récupération de mot de passe</translation>
    </message>
    <message>
        <source>Close the password recovery request</source>
        <translation>Clôturer la demande de récupération de mot de passe</translation>
    </message>
    <message>
        <source>Choose your &lt;blue&gt;new master password&lt;/blue&gt;</source>
        <translation>Choisissez votre &lt;blue&gt;nouveau mot de passe maître&lt;/blue&gt;</translation>
    </message>
    <message>
        <source>The &lt;blue&gt;fallback recovery protocol&lt;/blue&gt; is currently in progress</source>
        <translation>Le &lt;blue&gt;protocole de secours&lt;/blue&gt; est actuellement en cours</translation>
    </message>
    <message>
        <source>The recovery of your vault has been &lt;blue&gt;approved&lt;/blue&gt;</source>
        <translation>La récupération de votre coffre-fort a été &lt;blue&gt;approuvée&lt;/blue&gt;</translation>
    </message>
    <message>
        <source>: Choose your new master password (that will be used to unlock your vault if the recovery succeeds).</source>
        <translation>&#xa0;: Choisissez votre nouveau mot de passe maître (qui servira à déverrouiller votre coffre-fort si la récupération réussit).</translation>
    </message>
    <message>
        <source>: The trusted persons designated by your administrators will receive a notification and will need to approve your recovery request. This may take a little time.</source>
        <translation>&#xa0;: Les personnes de confiance désignées par vos administrateurs recevront une notification et devront valider votre demande de récupération. Cela peut prendre un peu de temps.</translation>
    </message>
    <message>
        <source>: Once approved, you will be able to log in with the master password defined at step 1.</source>
        <translation>&#xa0;: Une fois la validation effectuée, vous pourrez vous connecter avec le mot de passe maître défini à l&apos;étape 1.</translation>
    </message>
    <message>
        <source>&lt;bold&gt;Important&lt;/bold&gt;: You are about to initiate the recovery protocol for your vault.</source>
        <translation>&lt;bold&gt;Important&lt;/bold&gt;&#xa0;: vous êtes sur le point de lancer le protocole de récupération de votre coffre-fort.</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Étape</translation>
    </message>
    <message>
        <source>now</source>
        <translation>maintenant</translation>
    </message>
    <message>
        <source>&lt;bold&gt;Warning&lt;/bold&gt;: Keep your new master password safe. You will be asked for it after administrator validation.</source>
        <translation>&lt;bold&gt;Attention&lt;/bold&gt;&#xa0;: Conservez bien votre nouveau mot de passe maître. Il vous sera demandé après validation des administrateurs.</translation>
    </message>
</context>
<context>
    <name>ShamirRequestsToApprove</name>
    <message>
        <source>Show</source>
        <translation>Consulter</translation>
    </message>
    <message>
        <source>Pending fallback procedure config changes</source>
        <translation>Changement de configuration de procédure de secours en attente</translation>
    </message>
    <message>
        <source>Fallback unlocking requests:</source>
        <translation>Demandes de déverrouillage de secours&#xa0;:</translation>
    </message>
</context>
<context>
    <name>SharedVaultRecipientTexts</name>
    <message>
        <source>1 recipient</source>
        <translation>1 destinataire</translation>
    </message>
    <message>
        <source>%1 recipients</source>
        <translation>%1 destinataires</translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation>Modifier %1</translation>
    </message>
    <message>
        <source>this recipient</source>
        <translation>ce destinataire</translation>
    </message>
    <message>
        <source>these %1 recipients</source>
        <translation>ces %1 destinataires</translation>
    </message>
    <message>
        <source>1 user</source>
        <translation>1 utilisateur</translation>
    </message>
    <message>
        <source>%1 users</source>
        <translation>%1 utilisateurs</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>Ajouter %1</translation>
    </message>
    <message>
        <source>Owners</source>
        <translation>Propriétaires</translation>
    </message>
    <message>
        <source>Editors</source>
        <translation>Éditeurs</translation>
    </message>
    <message>
        <source>Readers</source>
        <translation>Lecteurs</translation>
    </message>
    <message>
        <source>Blind</source>
        <translation>Aveugle</translation>
    </message>
    <message>
        <source>Editor + Management of recipients + Account deletion + Export</source>
        <translation>Éditeur + Gestion des destinataires + Suppression des comptes + Export</translation>
    </message>
    <message>
        <source>Reader + Addition, edition of accounts</source>
        <translation>Lecteur + Ajout, modification</translation>
    </message>
    <message>
        <source>Blind + Display and copy of passwords</source>
        <translation>Aveugle + Affichage et copie des mots de passe</translation>
    </message>
    <message>
        <source>Usage only with autofill</source>
        <translation>Utilisation uniquement via remplissage automatique</translation>
    </message>
</context>
<context>
    <name>ShieldStatistics</name>
    <message>
        <source>No weak password</source>
        <translation>Pas de mot de passe faible</translation>
    </message>
    <message>
        <source>1 weak password</source>
        <translation>1 mot de passe faible</translation>
    </message>
    <message>
        <source>%1 weak passwords</source>
        <translation>%1 mots de passe faibles</translation>
    </message>
    <message>
        <source>No medium password</source>
        <translation>Pas de mot de passe moyen</translation>
    </message>
    <message>
        <source>1 medium password</source>
        <translation>1 mot de passe moyen</translation>
    </message>
    <message>
        <source>%1 medium passwords</source>
        <translation>%1 mots de passe moyens</translation>
    </message>
    <message>
        <source>No strong password</source>
        <translation>Pas de mot de passe fort</translation>
    </message>
    <message>
        <source>1 strong password</source>
        <translation>1 mot de passe fort</translation>
    </message>
    <message>
        <source>%1 strong passwords</source>
        <translation>%1 mots de passe forts</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Tessaryn is already running with the same data but does not answer. Close it, or wait until it ends, then start Tessaryn again.</source>
        <translation>Tessaryn est déjà ouvert avec les mêmes données mais ne répond pas. Fermez-le, ou attendez qu&apos;il se termine, puis relancez Tessaryn.</translation>
    </message>
</context>
<context>
    <name>SocketErrorBanner</name>
    <message>
        <source>Failed to setup socket server. Browser extension communication will not work. Try to restart your computer.</source>
        <translation>Échec de la configuration du serveur socket. La communication avec l&apos;extension de navigateur ne fonctionnera pas. Essayez de redémarrer votre ordinateur.</translation>
    </message>
</context>
<context>
    <name>SpeedDial</name>
    <message>
        <source>Close the add menu</source>
        <translation>Fermer le menu d&apos;ajout</translation>
    </message>
    <message>
        <source>Open the add menu</source>
        <translation>Ouvrir le menu d&apos;ajout</translation>
    </message>
</context>
<context>
    <name>StorageWriteBanner</name>
    <message>
        <source>Changes cannot be saved on this device: %1. Free some disk space or make the data folder writable again.</source>
        <translation>Les modifications ne peuvent pas être enregistrées sur cet appareil&#xa0;: %1. Libérez de l&apos;espace disque ou rendez le dossier des données de nouveau modifiable.</translation>
    </message>
</context>
<context>
    <name>SyncButton</name>
    <message>
        <source>No network connection</source>
        <translation>Pas de connexion réseau</translation>
    </message>
    <message>
        <source>Synchronizing</source>
        <translation>Synchronisation en cours</translation>
    </message>
    <message>
        <source>Synchronized</source>
        <translation>Synchronisé</translation>
    </message>
    <message>
        <source>Retry synchronization</source>
        <translation>Réessayer la synchronisation</translation>
    </message>
</context>
<context>
    <name>SystemTrayService</name>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
</context>
<context>
    <name>TermsOfServiceLink</name>
    <message>
        <source>Terms and Conditions of Use</source>
        <translation>Conditions Générales d&apos;Utilisation</translation>
    </message>
</context>
<context>
    <name>TessarynCoreExceptionTranslations</name>
    <message>
        <source>The server encountered an internal error.</source>
        <translation>Le serveur a produit une erreur interne.</translation>
    </message>
    <message>
        <source>The server request timed out.</source>
        <translation>Le serveur a mis trop de temps à répondre.</translation>
    </message>
    <message>
        <source>Your app is not up to date.</source>
        <translation>Votre application n&apos;est pas à jour.</translation>
    </message>
    <message>
        <source>Network error: %1</source>
        <translation>Erreur réseau&#xa0;: %1</translation>
    </message>
    <message>
        <source>No data backup for this contact.</source>
        <translation>Aucune sauvegarde de données pour ce contact.</translation>
    </message>
    <message>
        <source>Cannot decrypt backup data. Please contact our support.</source>
        <translation>Impossible de déchiffrer la sauvegarde de données. Veuillez contacter notre support.</translation>
    </message>
    <message>
        <source>No master password backup for this contact.</source>
        <translation>Aucune sauvegarde de mot de passe maître pour ce contact.</translation>
    </message>
    <message>
        <source>The password backup failed.</source>
        <translation>La sauvegarde de votre mot de passe maître a échoué.</translation>
    </message>
    <message>
        <source>Biometry not configured.</source>
        <translation>Biométrie non configurée.</translation>
    </message>
    <message>
        <source>Biometric authentication cancelled.</source>
        <translation>Authentification biométrique annulée.</translation>
    </message>
    <message>
        <source>Cannot setup biometry if master password is not set.</source>
        <translation>Impossible de configurer la biométrie si le mot de passe maître n&apos;est pas défini.</translation>
    </message>
    <message>
        <source>Connection refused by partner: error %1.</source>
        <translation>Connexion refusée par le partenaire&#xa0;: erreur %1.</translation>
    </message>
    <message>
        <source>The format of the encrypted data was not the expected one. Please update your application.</source>
        <translation>Le format des données cryptées n&apos;était pas celui attendu. Veuillez mettre à jour votre application.</translation>
    </message>
    <message>
        <source>Wrong CSV format: %1</source>
        <translation>Format CSV incorrect&#xa0;: %1</translation>
    </message>
    <message>
        <source>CSV file is empty.</source>
        <translation>Le fichier CSV est vide.</translation>
    </message>
    <message>
        <source>This is not a standard KeePass XML export file.</source>
        <translation>Ceci n&apos;est pas un fichier d&apos;export XML KeePass standard.</translation>
    </message>
    <message>
        <source>Could not save on this device: %1.</source>
        <translation>Enregistrement impossible sur cet appareil&#xa0;: %1.</translation>
    </message>
    <message>
        <source>Cannot read the data storage folder (type 3). Please contact our support.</source>
        <translation>Impossible d&apos;accéder au dossier de stockage des données (type 3). Veuillez contacter notre support.</translation>
    </message>
    <message>
        <source>Tessaryn PRO route not found.</source>
        <translation>Une route Tessaryn PRO n&apos;a pas été trouvée.</translation>
    </message>
    <message>
        <source>Unauthorized email address.</source>
        <translation>Adresse email non autorisée.</translation>
    </message>
    <message>
        <source>User has been deactivated.</source>
        <translation>L&apos;utilisateur a été désactivé.</translation>
    </message>
    <message>
        <source>You are not authorized to use your PRO vault on this platform.</source>
        <translation>Vous n&apos;êtes pas autorisés à utiliser votre coffre-fort PRO sur cette plateforme.</translation>
    </message>
    <message>
        <source>Your device was revoked.</source>
        <translation>Votre appareil a été révoqué.</translation>
    </message>
    <message>
        <source>Your device was deactivated by an administrator.</source>
        <translation>Votre appareil a été désactivé par un administrateur.</translation>
    </message>
    <message>
        <source>Your email address has changed.</source>
        <translation>Votre adresse électronique a changé.</translation>
    </message>
    <message>
        <source>Pending authorization.</source>
        <translation>Autorisation en attente</translation>
    </message>
    <message>
        <source>Waiting for an administrator authorization.</source>
        <translation>En attente d&apos;autorisation d&apos;un administrateur.</translation>
    </message>
    <message>
        <source>Wrong validation code.</source>
        <translation>Code de validation erroné</translation>
    </message>
    <message>
        <source>Your code has expired.</source>
        <translation>Votre code a expiré.</translation>
    </message>
    <message>
        <source>The device authentication has failed (this error does not come from the password you typed).</source>
        <translation>L&apos;authentification d&apos;appareil a échouée (cette erreur ne vient pas du mot de passe que vous avez saisi).</translation>
    </message>
    <message>
        <source>Too many failed attempts. Please try again in %1s.</source>
        <translation>Trop de tentatives échouées. Veuillez réessayer dans %1s.</translation>
    </message>
    <message>
        <source>The data is obsolete.</source>
        <translation>Les données sont obsolètes.</translation>
    </message>
    <message>
        <source>Your admin needs to authorize your password reset request.</source>
        <translation>Votre administrateur doit autoriser votre demande de réinitialisation de mot de passe.</translation>
    </message>
    <message>
        <source>The password reset request was not found on the server.</source>
        <translation>La demande de réinitialisation de mot de passe n&apos;a pas été trouvée sur le serveur.</translation>
    </message>
    <message>
        <source>Wrong code.</source>
        <translation>Code erroné.</translation>
    </message>
    <message>
        <source>Code expired.</source>
        <translation>Code expiré.</translation>
    </message>
    <message>
        <source>You are the last owner of this shared vault.</source>
        <translation>Vous êtes le dernier propriétaire de ce coffre-fort partagé.</translation>
    </message>
    <message>
        <source>These changes were refused because you can no longer edit their shared vault: %1</source>
        <translation>Ces modifications ont été refusées car vous ne pouvez plus modifier leur coffre-fort partagé&#xa0;: %1</translation>
    </message>
    <message>
        <source>Unable to decrypt shared vault %1.</source>
        <translation>Impossible de déchiffrer le coffre-fort partagé %1.</translation>
    </message>
    <message>
        <source>Error on the shared vault %1. An unauthorized person may be trying to access it.</source>
        <translation>Erreur sur le coffre-fort partagé %1. Une personne non-autorisée tente peut-être d&apos;y accéder.</translation>
    </message>
    <message>
        <source>This operation is forbidden when offline to avoid inconsistencies.</source>
        <translation>Cette opération est interdite hors ligne pour éviter des incohérences.</translation>
    </message>
    <message>
        <source>The contact has been revoked.</source>
        <translation>Le contact a été révoqué.</translation>
    </message>
    <message>
        <source>Contact invitation is still pending.</source>
        <translation>L&apos;invitation du contact est encore en attente.</translation>
    </message>
    <message>
        <source>Your access to this shared vault has been revoked.</source>
        <translation>Votre accès à ce coffre-fort partagé a été révoqué.</translation>
    </message>
    <message>
        <source>The shared vault was not found on server.</source>
        <translation>Le coffre-fort partagé n&apos;a pas été trouvé sur le serveur.</translation>
    </message>
    <message>
        <source>Some objects sent by %1 could not be decrypted</source>
        <translation>Certains objets envoyés par %1 n&apos;ont pas pu être déchiffrés.</translation>
    </message>
    <message>
        <source>You cannot be a trusted contact for yourself.</source>
        <translation>Vous ne pouvez pas être un contact de confiance pour vous-même.</translation>
    </message>
    <message>
        <source>This invitation has been cancelled.</source>
        <translation>Cette invitation a été annulée.</translation>
    </message>
    <message>
        <source>Incomplete synchronization.</source>
        <translation>Synchronisation incomplète.</translation>
    </message>
    <message>
        <source>Wrong master password.</source>
        <translation>Mot de passe maître erroné</translation>
    </message>
    <message>
        <source>Your data cannot be decrypted, it might be corrupted. Please contact our support.</source>
        <translation>Impossible de déchiffrer vos données. Elles ont peut-être été corrompues. Veuillez contacter notre support.</translation>
    </message>
    <message>
        <source>No data for this vault.</source>
        <translation>Aucune donnée pour ce coffre-fort.</translation>
    </message>
    <message>
        <source>This vault is locked.</source>
        <translation>Ce coffre-fort est verrouillé.</translation>
    </message>
    <message>
        <source>Cannot decrypt data.</source>
        <translation>Impossible de déchiffrer les données.</translation>
    </message>
    <message>
        <source>Your vault misses a technical id, please unlock it again.</source>
        <translation>Il manque un identifiant technique dans votre coffre-fort, veuillez le déverrouiller à nouveau.</translation>
    </message>
    <message>
        <source>Cannot move a shared folder to another shared folder</source>
        <translation>Impossible de déplacer un dossier partagé dans un autre dossier partagé</translation>
    </message>
    <message>
        <source>A folder containing a shared folder cannot be shared.</source>
        <translation>Un dossier contenant un dossier partagé ne peut pas être partagé.</translation>
    </message>
    <message>
        <source>The password was not set because your data backup could not be updated (maybe an internet connection error).</source>
        <translation>Le mot de passe n&apos;a pas été configuré car votre sauvegarde de données n&apos;a pas pu être mise-à-jour (peut-être un problème de connexion internet).</translation>
    </message>
    <message>
        <source>Incorrect code (first part)</source>
        <translation>Code incorrect (première partie)</translation>
    </message>
    <message>
        <source>Invalid code</source>
        <translation>Code erroné</translation>
    </message>
    <message>
        <source>Expired code</source>
        <translation>Code expiré</translation>
    </message>
    <message>
        <source>This code has already been consumed</source>
        <translation>Ce code a déjà été consommé</translation>
    </message>
    <message>
        <source>Error opening %1</source>
        <translation>Erreur d&apos;ouverture de %1</translation>
    </message>
    <message>
        <source>An error occurred.</source>
        <translation>Une erreur est survenue</translation>
    </message>
    <message>
        <source>The server could not be reached. Check your internet connection and try again.</source>
        <translation>Le serveur n&apos;a pas pu être joint. Vérifiez votre connexion internet et réessayez.</translation>
    </message>
    <message>
        <source>Your vault&apos;s email address does not match the SSO identifier you used.</source>
        <translation>L&apos;adresse email de votre coffre-fort ne correspond pas à l&apos;identifiant SSO que vous avez utilisé.</translation>
    </message>
    <message>
        <source>The fallback recovery procedure has already been activated on another device.</source>
        <translation>La procédure de récupération de secours a déjà été activée sur un autre appareil.</translation>
    </message>
    <message>
        <source>The fallback recovery procedure has not been configured for your vault.</source>
        <translation>La procédure de récupération de secours n&apos;a pas été configurée pour votre coffre-fort.</translation>
    </message>
    <message>
        <source>POTENTIAL HACK ATTEMPT! Sharing public key was changed on the server.</source>
        <translation>PROBABLE TENTATIVE DE HACK&#xa0;! La clé publique de partage a été changée sur le serveur.</translation>
    </message>
    <message>
        <source>POTENTIAL HACK ATTEMPT! Signing public key was changed on the server.</source>
        <translation>PROBABLE TENTATIVE DE HACK&#xa0;! La clé publique de signature a été changée sur le serveur.</translation>
    </message>
    <message>
        <source>You have already approved or refused this change.</source>
        <translation>Vous avez déjà accepté ou refusé ce changement.</translation>
    </message>
    <message>
        <source>Security alert: The fallback protocole configuration seems to have been corrupted!</source>
        <translation>Alerte de sécurité&#xa0;: La configuration du protocole de secours semble avoir été corrompue&#xa0;!</translation>
    </message>
    <message>
        <source>The file is not UTF-8 encoded.</source>
        <translation>Le fichier n&apos;est pas encodé en UTF-8.</translation>
    </message>
    <message>
        <source>The file cannot be imported: %1</source>
        <translation>Le fichier ne peut pas être importé&#xa0;: %1</translation>
    </message>
    <message>
        <source>The %2 of the element &quot;%1&quot; is too long for an XLSX file: export to CSV or JSON instead.</source>
        <translation>Le champ %2 de l&apos;élément «&#xa0;%1&#xa0;» est trop long pour un fichier XLSX&#xa0;: exportez plutôt en CSV ou en JSON.</translation>
    </message>
    <message>
        <source>The server did not confirm the move: the element will be moved at the next synchronization.</source>
        <translation>Le serveur n&apos;a pas confirmé le déplacement&#xa0;: l&apos;élément sera déplacé à la prochaine synchronisation.</translation>
    </message>
    <message>
        <source>The move was refused: the element stays where it was.</source>
        <translation>Le déplacement a été refusé&#xa0;: l&apos;élément reste à sa place.</translation>
    </message>
    <message>
        <source>The move could not be saved on this device (%1): the element stays where it was.</source>
        <translation>Le déplacement n&apos;a pas pu être enregistré sur cet appareil (%1)&#xa0;: l&apos;élément reste à sa place.</translation>
    </message>
    <message>
        <source>The move could not be saved on this device: the element stays where it was.</source>
        <translation>Le déplacement n&apos;a pas pu être enregistré sur cet appareil&#xa0;: l&apos;élément reste à sa place.</translation>
    </message>
    <message>
        <source>The master password was changed on another device. Lock this vault and unlock it with the new master password: your changes on this device are kept.</source>
        <translation>Le mot de passe maître a été changé sur un autre appareil. Verrouillez ce coffre-fort et déverrouillez-le avec le nouveau mot de passe maître&#xa0;: vos modifications sur cet appareil sont conservées.</translation>
    </message>
    <message>
        <source>Changes made on this device could not be restored: they were kept aside on this computer and not sent.</source>
        <translation>Des modifications faites sur cet appareil n&apos;ont pas pu être restaurées&#xa0;: elles ont été mises de côté sur cet ordinateur et n&apos;ont pas été envoyées.</translation>
    </message>
</context>
<context>
    <name>TotpCard</name>
    <message>
        <source>TOTP code</source>
        <translation>Code TOTP</translation>
    </message>
    <message>
        <source>Generate a TOTP code</source>
        <translation>Générer un code TOTP</translation>
    </message>
</context>
<context>
    <name>TrustedContactPicker</name>
    <message>
        <source>Select a contact</source>
        <translation>Choisir un contact</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VaultCreationRules</name>
    <message>
        <source>Name &quot;%1&quot; is already used.</source>
        <translation>Le nom &quot;%1&quot; est déjà utilisé.</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Name of your vault</source>
        <translation>Nom de votre coffre-fort</translation>
    </message>
    <message>
        <source>E.g. </source>
        <translation>Ex. </translation>
    </message>
</context>
<context>
    <name>VaultListScreen</name>
    <message>
        <source>Browser extension setups</source>
        <translation>Configurations d&apos;extension de navigateur</translation>
    </message>
    <message>
        <source>Access global settings</source>
        <translation>Accéder aux paramètres généraux</translation>
    </message>
    <message>
        <source>Add a vault</source>
        <translation>Ajouter un coffre-fort</translation>
    </message>
</context>
<context>
    <name>VaultListView</name>
    <message>
        <source>Welcome to Tessaryn, the password vault for teams and families.</source>
        <translation>Bienvenue dans Tessaryn, le coffre-fort de mots de passe pour les équipes et les familles.</translation>
    </message>
    <message>
        <source>Remove this vault?</source>
        <translation>Supprimer ce coffre-fort&#xa0;?</translation>
    </message>
    <message>
        <source>Your data will be erased from this device. If you have not synced your vault on another device, your data will be lost forever.</source>
        <translation>Vos données seront effacées sur cet appareil. Si vous n&apos;avez pas synchronisé votre coffre-fort sur un autre appareil, toutes vos données seront définitivement perdues&#xa0;!</translation>
    </message>
    <message>
        <source>Delete vault on this device</source>
        <translation>Supprimer le coffre-fort sur cet appareil</translation>
    </message>
    <message>
        <source>You will lose the ability to use the password forgotten procedure if this is your last authorized device.</source>
        <translation>Vous perdrez la faculté d&apos;utiliser la procédure de mot de passe oublié s&apos;il s&apos;agit de votre dernier appareil autorisé.</translation>
    </message>
    <message>
        <source>Vault and associated data deleted</source>
        <translation>Coffre-fort et données associées supprimées</translation>
    </message>
    <message>
        <source>The vault deletion failed</source>
        <translation>La suppression du coffre a échoué</translation>
    </message>
</context>
<context>
    <name>VaultNav</name>
    <message>
        <source>Credentials</source>
        <translation>Identifiants</translation>
    </message>
    <message>
        <source>Payment methods</source>
        <translation>Moyens de paiement</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Appareils</translation>
    </message>
    <message>
        <source>Trusted contacts</source>
        <translation>Contacts de confiance</translation>
    </message>
</context>
<context>
    <name>VaultNavItem</name>
    <message>
        <source>Selected</source>
        <translation>Sélectionné</translation>
    </message>
</context>
<context>
    <name>VaultPairingScreen</name>
    <message>
        <source>Pairing of this device with an existing vault on another device</source>
        <translation>Appairer cet appareil avec un coffre-fort existant sur un autre appareil</translation>
    </message>
    <message>
        <source>To generate a code
 - Go to the &quot;Devices&quot; tab of the source device and click on the icon at the bottom right.
 - Then on Generate a synchronization code
 - Copy or scan the synchronization code below</source>
        <translation>Pour générer un code
 - Aller dans l&apos;onglet &quot;Appareils&quot; de l&apos;appareil source et cliquer sur l&apos;icône en bas à droite.
 - Puis sur Générer un code de synchronisation
 - Copier ou scanner le code de synchronisation ci-dessous</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Type vault password</source>
        <translation>Entrer le mot de passe du coffre</translation>
    </message>
    <message>
        <source>Invalid code</source>
        <translation>Code erroné</translation>
    </message>
    <message>
        <source>Vault %1 created</source>
        <translation>Coffre-fort %1 créé</translation>
    </message>
</context>
<context>
    <name>VaultPassword</name>
    <message>
        <source>Type your master password to continue</source>
        <translation>Saisissez votre mot de passe maître pour continuer</translation>
    </message>
    <message>
        <source>Vault&apos;s password &amp; biometry</source>
        <translation>Mot de passe de votre coffre &amp; biométrie</translation>
    </message>
    <message>
        <source>Your master password is used to encrypt your data. The stronger your master password, the safer your data will be.</source>
        <translation>Votre mot de passe maître permet de chiffrer vos données. Plus il est fort, plus vos données seront en sécurité.</translation>
    </message>
    <message>
        <source>Edit master password</source>
        <translation>Modifier le mot de passe maître</translation>
    </message>
    <message>
        <source>To strengthen the security of your vault, we recommend you restrict its access by setting a password.

As a reminder, Tessaryn is already very secure by the simple fact that your data can only be read from your devices.</source>
        <translation>Pour renforcer la sécurité de votre coffre-fort, nous vous recommandons d&apos;en restreindre l&apos;accès en définissant un mot de passe.

Pour rappel, Tessaryn est déjà très sécurisé du simple fait que vos données ne peuvent être lues que sur vos appareils.</translation>
    </message>
    <message>
        <source>Warning: the following devices use a different master password to that of this device! (When you change your master password, the change is not automatically applied to the other devices. This constraint stems from the Tessaryn security model.)</source>
        <translation>Attention, les appareils suivants utilisent un autre mot de passe maître que celui de cet appareil&#xa0;! (Lorsque vous modifiez votre mot de passe maître, ce changement n&apos;est pas appliqué automatiquement aux autres appareils. Cette contrainte découle du modèle de sécurité de Tessaryn.)</translation>
    </message>
    <message>
        <source>Remove password locking</source>
        <translation>Supprimer le verrouillage par mot de passe</translation>
    </message>
    <message>
        <source>Define a master password</source>
        <translation>Définir un mot de passe maître</translation>
    </message>
    <message>
        <source>Biometric authentication</source>
        <translation>Authentification par biométrie</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>You are about to remove the password that is used to encrypt your data.
This decreases the protection of your data if your device is lost or stolen.
You should not do that if your device is not itself protected by a password.</source>
        <translation>Vous allez supprimer le mot de passe utilisé pour chiffrer vos données.
Cela diminue la protection de vos données si votre appareil est perdu ou volé.
Vous ne devriez pas faire cela si votre appareil n&apos;est pas lui-même protégé par un mot de passe.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Cannot remove password</source>
        <translation>Impossible de supprimer le mot de passe</translation>
    </message>
    <message>
        <source>Password removed</source>
        <translation>Mot de passe supprimé</translation>
    </message>
    <message>
        <source>Cannot activate biometry</source>
        <translation>Impossible d&apos;activer la biométrie</translation>
    </message>
    <message>
        <source>Biometry activated</source>
        <translation>Biométrie activée</translation>
    </message>
    <message>
        <source>Cannot disable biometry</source>
        <translation>Impossible de désactiver la biométrie</translation>
    </message>
    <message>
        <source>Biometry disabled</source>
        <translation>Biométrie désactivée</translation>
    </message>
</context>
<context>
    <name>VaultRemoval</name>
    <message>
        <source>Waiting for the server to revoke this device...</source>
        <translation>En attente du serveur pour révoquer cet appareil...</translation>
    </message>
    <message>
        <source>Delete without waiting</source>
        <translation>Supprimer sans attendre</translation>
    </message>
</context>
<context>
    <name>VaultScreen</name>
    <message>
        <source>Password locking</source>
        <translation>Verrouillage par mot de passe</translation>
    </message>
    <message>
        <source>To strengthen the security of your vault, we recommend you restrict its access by setting a password.</source>
        <translation>Pour renforcer la sécurité de votre coffre-fort, nous vous conseillons d&apos;en restreindre l&apos;accès en définissant un mot de passe.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Define a master password</source>
        <translation>Définir un mot de passe maître</translation>
    </message>
    <message>
        <source>Browser extension setups</source>
        <translation>Configurations d&apos;extension de navigateur</translation>
    </message>
    <message>
        <source>Access settings</source>
        <translation>Accéder aux paramètres</translation>
    </message>
    <message>
        <source>Lock vault</source>
        <translation>Verrouiller le coffre-fort</translation>
    </message>
</context>
<context>
    <name>VaultSettingsScreen</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Global settings</source>
        <translation>Paramètres généraux</translation>
    </message>
</context>
<context>
    <name>VaultSettingsView</name>
    <message>
        <source>Name &quot;%1&quot; is already used.</source>
        <translation>Le nom &quot;%1&quot; est déjà utilisé.</translation>
    </message>
    <message>
        <source>Vault&apos;s password &amp; biometry</source>
        <translation>Mot de passe de votre coffre &amp; biométrie</translation>
    </message>
    <message>
        <source>Auto-lock delay</source>
        <translation>Délai de verrouillage automatique</translation>
    </message>
    <message>
        <source>(Activated when the app window is minimized or closed. This delay is reset with each action in the browser extensions.)</source>
        <translation>(Actif lorsque la fenêtre de l&apos;application est réduite ou fermée. Délai réinitialisé à chaque action dans les extensions de navigateur.)</translation>
    </message>
    <message>
        <source>Lock when the desktop session is locked</source>
        <translation>Verrouiller quand la session du bureau est verrouillée</translation>
    </message>
    <message>
        <source>Rename vault</source>
        <translation>Renommer le coffre-fort</translation>
    </message>
    <message>
        <source>Export data</source>
        <translation>Exporter les données</translation>
    </message>
    <message>
        <source>Fallback unlocking requests</source>
        <translation>Demandes de déverrouillage de secours</translation>
    </message>
    <message>
        <source>Delete vault on this device</source>
        <translation>Supprimer le coffre-fort sur cet appareil</translation>
    </message>
    <message>
        <source>Settings for vault %1</source>
        <translation>Paramètres du coffre-fort %1</translation>
    </message>
    <message>
        <source>New name of the vault</source>
        <translation>Nouveau nom du coffre-fort</translation>
    </message>
    <message>
        <source>Vault edited</source>
        <translation>Coffre-fort modifié</translation>
    </message>
    <message>
        <source>You will lose the ability to use the password forgotten procedure if this is your last authorized device.</source>
        <translation>Vous perdrez la faculté d&apos;utiliser la procédure de mot de passe oublié s&apos;il s&apos;agit de votre dernier appareil autorisé.</translation>
    </message>
    <message>
        <source>Your data will be erased from this device. If you have not synced your vault on another device, your data will be lost forever.</source>
        <translation>Vos données seront effacées sur cet appareil. Si vous n&apos;avez pas synchronisé votre coffre-fort sur un autre appareil, toutes vos données seront définitivement perdues&#xa0;!</translation>
    </message>
    <message>
        <source>Remove this vault?</source>
        <translation>Supprimer ce coffre-fort&#xa0;?</translation>
    </message>
    <message>
        <source>The vault deletion failed</source>
        <translation>La suppression du coffre a échoué</translation>
    </message>
    <message>
        <source>Vault and associated data deleted</source>
        <translation>Coffre-fort et données associées supprimées</translation>
    </message>
</context>
<context>
    <name>VaultTile</name>
    <message>
        <source>More options</source>
        <translation>Plus d&apos;options</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>Version</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>WebsiteSuggestions</name>
    <message>
        <source>Website suggestions</source>
        <translation>Suggestions de sites</translation>
    </message>
</context>
</TS>
